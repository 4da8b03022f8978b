#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

// Environment variables set for a test; restore() (or the destructor) puts back what was there.
class ScopedEnv {
public:
    ~ScopedEnv() { restore(); }

    void set(const char* name, const QString& value) {
        save(name);
        qputenv(name, value.toUtf8());
    }

    void unset(const char* name) {
        save(name);
        qunsetenv(name);
    }

    void restore() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
        m_saved.clear();
    }

private:
    void save(const char* name) {
        if (std::none_of(m_saved.begin(), m_saved.end(),
                         [&](const auto& saved) { return saved.first == name; }))
            m_saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                           ? std::optional<QByteArray>(qgetenv(name))
                                           : std::nullopt);
    }

    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};
