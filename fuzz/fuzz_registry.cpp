// Reads arbitrary bytes as a settings file, writes what was read and reads that again. What
// was read must come back the same, whether the values were made from the lines first or the
// lines were passed on as they are, and a written file must read without a bad line.
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "platform/registry/RegistryFormat.h"

using namespace platform::regformat;

namespace {

bool sameValues(const KeyMap& a, const KeyMap& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j) {
        if (i.key() != j.key() || i->path != j->path || i->values.size() != j->values.size())
            return false;
        for (auto v = i->values.begin(), w = j->values.begin(); v != i->values.end(); ++v, ++w) {
            if (v->name != w->name || !(v->value == w->value))
                return false;
        }
    }
    return true;
}

// Reads a file this reader wrote: nothing in it may be damaged.
KeyMap readWritten(const QByteArray& text)
{
    KeyMap keys;
    const ParseReport report = parse(platform::Hive::CurrentUser, text, keys);
    if (!report.headerFound || report.badLines != 0 || report.unusable() || report.oldFormat)
        std::abort();
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    KeyMap keys;
    const ParseReport report = parse(platform::Hive::CurrentUser, input, keys);
    if (report.size != qint64(size) || report.readFailed || !keys.contains(QString()))
        std::abort();

    // Written before any key was used: the checked lines are passed on as they are.
    const std::optional<QByteArray> passedOn = serialise(platform::Hive::CurrentUser, keys);
    if (!passedOn)
        std::abort();
    const KeyMap fromPassedOn = readWritten(*passedOn);

    // Every value made (iterating makes them), then written from the values.
    for (const KeyData& key : keys) {
        for (const NamedValue& nv : key.values)
            (void)nv;
    }
    const std::optional<QByteArray> fromValues = serialise(platform::Hive::CurrentUser, keys);
    if (!fromValues)
        std::abort();
    const KeyMap again = readWritten(*fromValues);

    if (!sameValues(keys, fromPassedOn) || !sameValues(keys, again))
        std::abort();
    // Written once more, the file does not change.
    if (serialise(platform::Hive::CurrentUser, again) != fromValues)
        std::abort();
    return 0;
}
