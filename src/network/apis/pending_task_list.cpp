#include "network/apis/pending_task_list.h"

#include "network/apis/payload_reader.h"

#include <rapidjson/reader.h>

#include <mutex>

namespace {

// The only member names that matter; every other key is Other.
enum class Member { Other, Status, Data, Tasks, Amount, Hash, UpdatedAt };

Member memberOf(const char* text, rapidjson::SizeType length) {
    const QLatin1StringView name(text, qsizetype(length));
    if (name == QLatin1StringView("status")) return Member::Status;
    if (name == QLatin1StringView("data")) return Member::Data;
    if (name == QLatin1StringView("tasks")) return Member::Tasks;
    if (name == QLatin1StringView("amount")) return Member::Amount;
    if (name == QLatin1StringView("tx_hash")) return Member::Hash;
    if (name == QLatin1StringView("updated_at")) return Member::UpdatedAt;
    return Member::Other;
}

} // namespace

// The SAX events of one reply body, kept where they belong to the envelope's "status", the
// "data" object, its "tasks" list or one task's members; everything else passes by.
class PendingTaskReplyReader {
public:
    using Ch = char;
    using SizeType = rapidjson::SizeType;

    enum class Role { Envelope, Data, Tasks, Task, Other };

    bool Null() { return scalar(); }
    bool Bool(bool value) {
        if (inEnvelopeMember(Member::Status)) {
            if (m_sawStatus) return fail();
            m_sawStatus = true;
            m_statusTrue = value;
            return true;
        }
        return scalar();
    }
    bool Int(int value) { return number(value); }
    bool Uint(unsigned value) { return number(value); }
    bool Int64(int64_t value) { return number(double(value)); }
    bool Uint64(uint64_t value) { return number(double(value)); }
    bool Double(double value) { return number(value); }
    // Numbers come as their text and are read as Qt reads them, so both paths agree to the
    // bit (and RapidJSON's own conversion, with its faults in 1.1.0, never runs).
    bool RawNumber(const Ch* text, SizeType length, bool) {
        bool ok = false;
        const double value = QByteArray::fromRawData(text, qsizetype(length)).toDouble(&ok);
        return ok ? number(value) : fail();
    }
    bool String(const Ch* text, SizeType length, bool) {
        if (inTask()) {
            const Member key = m_stack.last().key;
            if (key == Member::Hash) {
                m_row.hash = m_list.m_text.size();
                m_row.hashSize = length;
                m_list.m_text.append(text, length);
                m_hasHash = true;
                return true;
            }
            if (key == Member::UpdatedAt) {
                m_row.updatedAt = m_list.m_text.size();
                m_row.updatedAtSize = length;
                m_list.m_text.append(text, length);
                m_hasUpdatedAt = true;
                return true;
            }
        }
        return scalar();
    }
    bool Key(const Ch* text, SizeType length, bool) {
        Frame& frame = m_stack.last();
        frame.key = memberOf(text, length);
        if (frame.role == Role::Task) {
            // A member given twice counts as given last; a text left behind stays unused.
            if (frame.key == Member::Amount) m_row.hasAmount = false;
            if (frame.key == Member::Hash) m_hasHash = false;
            if (frame.key == Member::UpdatedAt) m_hasUpdatedAt = false;
        }
        return true;
    }
    bool StartObject() { return open(true); }
    bool EndObject(SizeType) { return close(); }
    bool StartArray() { return open(false); }
    bool EndArray(SizeType) { return close(); }

    bool complete() const {
        return m_sawEnvelope && m_sawStatus && m_statusTrue && m_sawData && m_sawTasks;
    }
    // Room for the longest list the body could hold: pages never written cost nothing, and
    // the list does not move while it grows.
    void reserveFor(qsizetype bodySize) {
        m_list.m_text.reserve(bodySize);
        m_list.m_rows.reserve(bodySize / 32);
    }
    PendingTaskList take() {
        m_list.m_text.squeeze();
        m_list.m_rows.squeeze();
        return std::move(m_list);
    }

private:
    struct Frame {
        Role role;
        Member key;
    };
    // Below QJsonDocument's own limit, so that what this reads the general parser reads too.
    static constexpr int maxDepth = 512;

    // Stops the reading: the general path takes the reply.
    static bool fail() { return false; }
    bool inEnvelopeMember(Member name) const {
        return m_stack.size() == 1 && m_stack.last().role == Role::Envelope &&
               m_stack.last().key == name;
    }
    bool inTask() const { return !m_stack.isEmpty() && m_stack.last().role == Role::Task; }
    bool scalar() {
        if (m_stack.isEmpty()) return fail(); // the body is no object
        if (inEnvelopeMember(Member::Status)) {
            if (m_sawStatus) return fail();
            m_sawStatus = true;
        }
        // "data" that is no object: the general path says so.
        if (inEnvelopeMember(Member::Data)) return fail();
        // "tasks" that is no list: the general path refuses it.
        if (m_stack.last().role == Role::Data && m_stack.last().key == Member::Tasks) return fail();
        return true;
    }
    bool number(double value) {
        if (inTask() && m_stack.last().key == Member::Amount) {
            // An amount outside its domain is left blank, like a missing one.
            m_row.hasAmount = PayloadReader::isAmount(value);
            m_row.amount = m_row.hasAmount ? value : 0;
            return true;
        }
        return scalar();
    }
    bool open(bool object) {
        if (m_stack.size() >= maxDepth) return fail();
        Role role = Role::Other;
        if (m_stack.isEmpty()) {
            if (!object) return fail();
            m_sawEnvelope = true;
            role = Role::Envelope;
        } else {
            const Frame& parent = m_stack.last();
            if (inEnvelopeMember(Member::Status)) {
                if (m_sawStatus) return fail();
                m_sawStatus = true;
            } else if (parent.role == Role::Envelope && parent.key == Member::Data && object) {
                if (m_sawData) return fail();
                m_sawData = true;
                role = Role::Data;
            } else if (parent.role == Role::Data && parent.key == Member::Tasks) {
                if (object || m_sawTasks) return fail();
                m_sawTasks = true;
                role = Role::Tasks;
            } else if (parent.role == Role::Tasks && object) {
                m_row = {};
                m_hasHash = m_hasUpdatedAt = false;
                role = Role::Task;
            } else if (inEnvelopeMember(Member::Data)) {
                return fail(); // a second "data", or one that is no object
            }
        }
        m_stack.append({role, Member::Other});
        return true;
    }
    bool close() {
        if (m_stack.last().role == Role::Task) {
            if (!m_hasHash) m_row.hashSize = 0;
            if (!m_hasUpdatedAt) m_row.updatedAtSize = 0;
            m_list.m_rows.append(m_row);
        }
        m_stack.removeLast();
        return true;
    }

    QList<Frame> m_stack;
    PendingTaskList m_list;
    PendingTaskList::Row m_row;
    bool m_hasHash = false;
    bool m_hasUpdatedAt = false;
    bool m_sawEnvelope = false;
    bool m_sawStatus = false;
    bool m_statusTrue = false;
    bool m_sawData = false;
    bool m_sawTasks = false;
};

PendingTask PendingTaskList::at(qsizetype i) const {
    const Row& row = m_rows.at(i);
    PendingTask task;
    if (row.hasAmount) task.amount = row.amount;
    task.txHash = QString::fromUtf8(m_text.constData() + row.hash, row.hashSize);
    task.updatedAt = QString::fromUtf8(m_text.constData() + row.updatedAt, row.updatedAtSize);
    return task;
}

void PendingTaskList::append(const PendingTask& task) {
    Row row;
    row.hasAmount = task.amount.has_value();
    row.amount = task.amount.value_or(0);
    const QByteArray hash = task.txHash.toUtf8();
    const QByteArray updatedAt = task.updatedAt.toUtf8();
    row.hash = m_text.size();
    row.hashSize = hash.size();
    m_text += hash;
    row.updatedAt = m_text.size();
    row.updatedAtSize = updatedAt.size();
    m_text += updatedAt;
    m_rows.append(row);
}

PendingTaskList PendingTaskList::read(const QVariantMap& payload) {
    const QVariant tasks = payload.value(QStringLiteral("tasks"));
    if (tasks.metaType() == QMetaType::fromType<PendingTaskList>())
        return tasks.value<PendingTaskList>();
    PendingTaskList list;
    for (const PendingTask& task : PendingTask::readTasks(payload))
        list.append(task);
    return list;
}

std::optional<PendingTaskList> PendingTaskList::readReply(const QByteArray& body) {
    // The reader takes a NUL for the end of the text; the general parser would refuse it.
    if (body.contains('\0')) return std::nullopt;
    PendingTaskReplyReader handler;
    handler.reserveFor(body.size());
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(body.constData(), size_t(body.size()));
    constexpr unsigned flags = rapidjson::kParseIterativeFlag |
                               rapidjson::kParseValidateEncodingFlag |
                               rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<flags>(stream, handler).IsError() || !handler.complete()) return std::nullopt;
    return handler.take();
}

QVariant PendingTaskList::toVariant() const {
    static std::once_flag registered;
    std::call_once(registered, [] {
        QMetaType::registerConverter<PendingTaskList, QVariantList>(
            [](const PendingTaskList& list) {
                QVariantList tasks;
                tasks.reserve(list.size());
                for (qsizetype i = 0; i < list.size(); ++i) {
                    const PendingTask task = list.at(i);
                    QVariantMap map{{QStringLiteral("tx_hash"), task.txHash},
                                    {QStringLiteral("updated_at"), task.updatedAt}};
                    if (task.amount) map.insert(QStringLiteral("amount"), *task.amount);
                    tasks.append(map);
                }
                return tasks;
            });
    });
    return QVariant::fromValue(*this);
}
