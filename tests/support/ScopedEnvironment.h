#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace testsupport {

// Sets or clears environment variables while it lives (for the test and the programs it
// starts), and puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment()
    {
        // Back in the reverse order, so that a name set twice gets its first value back.
        while (!m_saved.empty()) {
            const Saved& saved = m_saved.back();
            if (saved.had)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
            m_saved.pop_back();
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const char* name, const QString& value)
    {
        save(name);
        qputenv(name, value.toUtf8());
    }
    void unset(const char* name)
    {
        save(name);
        qunsetenv(name);
    }

private:
    void save(const char* name) { m_saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)}); }

    struct Saved {
        const char* name;
        bool had;
        QByteArray value;
    };
    std::vector<Saved> m_saved;
};

} // namespace testsupport
