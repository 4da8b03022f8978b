#include "platform/home_storage.h"

#include "platform/seam.h"

#include <QFile>

#include <sys/statvfs.h>

using HomeStorageSeam = Seam<HomeStorage, FileSystemHomeStorage>;

HomeStorage& HomeStorage::instance() {
    return HomeStorageSeam::get();
}

void HomeStorage::setInstance(HomeStorage* storage) {
    HomeStorageSeam::set(storage);
}

HomeStorage::State FileSystemHomeStorage::state() {
    struct statvfs info {};
    // A home that cannot even be looked at is not known to be unusable: say nothing.
    if (::statvfs(QFile::encodeName(qEnvironmentVariable("HOME")).constData(), &info) != 0)
        return State::Writable;
    if (info.f_flag & ST_RDONLY) return State::ReadOnly;
    if (qint64(info.f_bavail) * qint64(info.f_frsize) < fullBelowBytes) return State::Full;
    return State::Writable;
}
