/*
 * Interprets text commands for media devices: a command is split into tokens, its first word picks
 * the handler, and the words after the alias are checked before the matching method of the open
 * device is called. One process-wide state holds the factories, the open devices, the observer and
 * the opens still awaited; it has no lock, so it belongs to the window's thread alone. An open
 * either runs inside sendString() or, through sendOpen(), runs its factory on a detached thread
 * and posts the result back to the event loop, where the device gets its alias. The two threads
 * share just one PendingOpen per open and the thread count that endOpens() waits on.
 */
#include "Mci.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "MciDevice.h"
#include "platform/media/MediaModule.h"

namespace platform::mci {

namespace {

struct Token {
    QString text;
    // Remembers the quotes after tokenize() has stripped them: `status x "length"` matches no
    // status item and fails as an unrecognized keyword.
    bool quoted = false;
    // A word of the command language: never a quoted token, compared in lower case.
    bool is(const char* word) const { return !quoted && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; }
};

// Owns one open device. It can only be moved, and closing moves it out of the list before the
// device is destroyed.
struct OpenDevice {
    QString alias;
    std::unique_ptr<MciDevice> device;
    // The end watch's hand-over to the application's thread (watchEnd()); empty without one.
    std::function<void()> endWatch;
};

// An open under way on a thread of its own (sendOpen()). The thread and the window's thread
// share it; the thread may outlive the program's end, so it owns what it still touches.
struct PendingOpen {
    OpenTicket ticket = 0;
    QString command;
    OpenParams params;
    DeviceFactory factory;
    std::function<void(MciError)> done;
    // Set on the window's thread and read on the open's thread, also by the factory through
    // params.cancelled, hence atomic.
    std::atomic<bool> cancelled {false};
    // Guards `device` and `error` between the two threads. The fields above it are filled in
    // before the thread starts; after that only the atomic flag changes.
    std::mutex mutex;
    std::unique_ptr<MciDevice> device; // made and waiting for the window's thread
    MciError error = kOk;
};

// The threads of opens still at work. Never destroyed: a thread left behind as the process ends
// may still reach it.
struct OpenThreads {
    std::mutex mutex;
    std::condition_variable changed;
    // Counted up by sendOpen() before a thread starts and down as that thread's last step; read
    // and written under `mutex`.
    int running = 0;
};

OpenThreads& openThreads()
{
    static auto* threads = new OpenThreads;
    return *threads;
}

struct State {
    QHash<QString, DeviceFactory> factories;
    bool factoriesReady = false;
    // Kept in order of opening. Adding or removing an entry may move the others, so a pointer from
    // findDevice() holds only until the next open or close.
    std::vector<OpenDevice> devices;
    CommandObserver observer;
    // The opens whose answer is still awaited, by ticket; the window's thread's alone.
    QHash<OpenTicket, std::shared_ptr<PendingOpen>> pending;
    // Counted up before use, so the first ticket is 1 and a caller can keep 0 for "no open".
    OpenTicket lastTicket = 0;
};

// Opens a device of the media module; without the module no device can open.
template <auto Entry>
std::unique_ptr<MciDevice> openThroughModule(const OpenParams& params, MciError& error)
{
    const media::Entries* module = media::entries();
    if (!module) {
        error = kErrHardware;
        return nullptr;
    }
    // Entry is a member pointer fixed at compile time, so each use of the template is a plain
    // function that can be stored as a factory.
    return (module->*Entry)(params, error);
}

State& state()
{
    static State s;
    return s;
}

void ensureFactories()
{
    State& s = state();
    if (s.factoriesReady)
        return;
    s.factoriesReady = true;
    // The devices live in the media module, loaded at the first open: a start that plays
    // nothing never maps GStreamer.
    for (const char* type : {"mpegvideo", "avivideo", "sequencer", "waveaudio"})
        s.factories.insert(QLatin1String(type), &openThroughModule<&media::Entries::openFileDevice>);
    s.factories.insert(QStringLiteral("cdaudio"), &openThroughModule<&media::Entries::openCdAudioDevice>);
}

// Splits a command into words. A double quote may only open a token (at its start) and close
// it (followed by a blank or the end); anything else is an error, so that the text inside
// quotes can never become command words. Inside a quoted token two quotes are one quote of the
// text: that pair was an error before, so no command that was valid reads otherwise.
MciError tokenize(const QString& command, QList<Token>& tokens)
{
    const qsizetype n = command.size();
    qsizetype i = 0;
    auto isBlank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    };
    while (i < n) {
        if (isBlank(command[i])) {
            ++i;
            continue;
        }
        if (command[i] == QLatin1Char('"')) {
            QString text;
            qsizetype from = i + 1;
            qsizetype close = command.indexOf(QLatin1Char('"'), from);
            // Each doubled quote adds the text before it plus one quote, then the search goes on
            // behind the pair. For `"a""b"` the first round adds `a"`, the next closing quote ends
            // the loop, and the `b` added below makes `a"b`.
            while (close >= 0 && close + 1 < n && command[close + 1] == QLatin1Char('"')) {
                text += QStringView(command).mid(from, close + 1 - from);
                from = close + 2;
                close = command.indexOf(QLatin1Char('"'), from);
            }
            // This also catches a name that ends in a pair: in `"a""` the last two quotes count as
            // one character of the text, and nothing is left to close the token.
            if (close < 0)
                return kErrNoClosingQuote;
            if (close + 1 < n && !isBlank(command[close + 1]))
                return kErrExtraCharacters;
            text += QStringView(command).mid(from, close - from);
            // An empty pair of quotes still makes a token, with empty text, so the places that
            // need a value check for emptiness themselves.
            tokens.append({text, true});
            i = close + 1;
            continue;
        }
        const qsizetype start = i;
        while (i < n && !isBlank(command[i])) {
            if (command[i] == QLatin1Char('"'))
                return kErrExtraCharacters;
            ++i;
        }
        tokens.append({command.mid(start, i - start), false});
    }
    return kOk;
}

// The whole text must be a decimal number that fits 64 bits: "12a" and an empty text fail, "-5"
// passes. Range checks are left to the caller.
bool parseInteger(const QString& text, qint64& value)
{
    bool ok = false;
    value = text.toLongLong(&ok, 10);
    return ok;
}

// Aliases compare without regard to case, so "Song" and "song" are the same device. Gives null
// when none matches.
OpenDevice* findDevice(const QString& alias)
{
    for (OpenDevice& d : state().devices)
        if (d.alias.compare(alias, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// The open's words as the device's parameters, checked against the devices open now; the
// factory of its type goes to `factory`.
MciError parseOpen(const QList<Token>& t, OpenParams& p, DeviceFactory& factory)
{
    if (t.size() < 2 || t[1].text.isEmpty())
        return kErrFilenameRequired;
    p.element = t[1].text;
    bool seenType = false, seenAlias = false, seenParent = false, seenStyle = false, seenWait = false;
    for (qsizetype i = 2; i < t.size(); ++i) {
        const Token& k = t[i];
        // Reads the value behind a keyword and moves `i` past it, so the loop goes on with the
        // next keyword. The value is taken whatever it says: `alias type` names the device "type"
        // and does not start a type option.
        auto takeValue = [&](bool& seen, QString& out) -> MciError {
            if (seen)
                return kErrDuplicateFlags;
            seen = true;
            if (i + 1 >= t.size())
                return kErrMissingParameter;
            out = t[++i].text;
            return out.isEmpty() ? kErrMissingParameter : kOk;
        };
        QString value;
        MciError e = kOk;
        if (k.is("type")) {
            e = takeValue(seenType, p.type);
        } else if (k.is("alias")) {
            e = takeValue(seenAlias, p.alias);
        } else if (k.is("parent") || k.is("style")) {
            const bool parent = k.is("parent");
            e = takeValue(parent ? seenParent : seenStyle, value);
            qint64 number = 0;
            // Window handles and styles are never negative here; a negative number is refused
            // before the cast to an unsigned handle could turn it into a huge one.
            if (e == kOk && (!parseInteger(value, number) || number < 0))
                e = kErrBadInteger;
            if (parent) {
                p.parent = quintptr(number);
                p.hasParent = true;
            } else {
                p.style = number;
            }
        } else if (k.is("wait") || k.is("shareable")) {
            // For "shareable" the parameter itself serves as the mark that the word was seen;
            // "wait" is accepted but has no further effect on an open.
            bool& seen = k.is("wait") ? seenWait : p.shareable;
            if (seen)
                return kErrDuplicateFlags;
            seen = true;
        } else {
            return kErrUnrecognizedKeyword;
        }
        if (e != kOk)
            return e;
    }
    if (!seenType)
        return kErrDeviceTypeRequired;
    // Without an alias the device goes by its file name, and later commands must use that name.
    if (p.alias.isEmpty())
        p.alias = p.element;
    // "close all" means every device, so no device may bear that name. The check ignores case and
    // also covers an alias that came from the file name.
    if (p.alias.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return kErrCannotUseAll;
    // Spares a factory run that is bound to fail. addDevice() looks again, since another open may
    // take the alias while this one is under way.
    if (findDevice(p.alias))
        return kErrDuplicateAlias;
    ensureFactories();
    const auto found = state().factories.constFind(p.type.toLower());
    // Type names are stored in lower case, hence the lowered key. A type registered with an empty
    // factory counts as unknown.
    if (found == state().factories.constEnd() || !*found)
        return kErrUnknownDeviceType;
    factory = *found;
    return kOk;
}

// Puts a device the factory made under its alias, unless another took the alias meanwhile.
MciError addDevice(const QString& alias, std::unique_ptr<MciDevice> device, MciError error)
{
    // A factory that returns no device yet reports no error still counts as a failure, so kOk
    // always means the alias is in the list.
    if (!device)
        return error == kOk ? kErrHardware : error;
    // The refused device is destroyed on return, because the parameter owns it.
    if (findDevice(alias))
        return kErrDuplicateAlias;
    state().devices.push_back({alias, std::move(device), {}});
    return kOk;
}

// The open of sendString(): the factory runs right here, and the caller is held until it returns.
MciError runOpen(const QList<Token>& t)
{
    OpenParams p;
    DeviceFactory factory;
    if (const MciError e = parseOpen(t, p, factory))
        return e;
    MciError error = kOk;
    std::unique_ptr<MciDevice> device = factory(p, error);
    return addDevice(p.alias, std::move(device), error);
}

// Destroys a device taken out of the list; a watch on its play learns that it is gone.
void closeDevice(OpenDevice&& gone)
{
    // The device goes first and the watch is told second, so a caller that looks when notified
    // finds the alias no longer open.
    gone.device.reset();
    if (gone.endWatch)
        gone.endWatch();
}

MciError runClose(const QList<Token>& t)
{
    if (t.size() < 2)
        return kErrMissingParameter;
    if (t.size() > 3 || (t.size() == 3 && !t[2].is("wait")))
        return kErrUnrecognizedKeyword;
    auto& devices = state().devices;
    if (t[1].is("all")) {
        // Devices go in the reverse order of opening; each one is taken out of the list
        // before it is destroyed.
        while (!devices.empty()) {
            // Once out of the list, the device cannot be found by findDevice() while it is being
            // torn down.
            OpenDevice last = std::move(devices.back());
            devices.pop_back();
            closeDevice(std::move(last));
        }
        return kOk;
    }
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        if (it->alias.compare(t[1].text, Qt::CaseInsensitive) == 0) {
            // Moved out before the erase, for otherwise erase() itself would destroy the device
            // while the list is being rearranged.
            OpenDevice gone = std::move(*it);
            devices.erase(it);
            closeDevice(std::move(gone));
            return kOk;
        }
    }
    return kErrDeviceNotOpen;
}

// The arguments after the alias, with "wait" taken out.
struct Args {
    QList<Token> words;
    bool wait = false;
};

MciError stripWait(const QList<Token>& t, Args& args)
{
    // Starts behind the verb and the alias. `play x from 0 wait` leaves the words "from" and "0"
    // with the flag set; only runPlay() acts on the flag, the other commands accept it silently. A
    // quoted "wait" stays an ordinary word.
    for (qsizetype i = 2; i < t.size(); ++i) {
        if (t[i].is("wait")) {
            if (args.wait)
                return kErrDuplicateFlags;
            args.wait = true;
        } else {
            args.words.append(t[i]);
        }
    }
    return kOk;
}

bool matches(const QList<Token>& w, std::initializer_list<const char*> words)
{
    // The list must match in full, and comparing the lengths first keeps the index below within
    // `w`.
    if (w.size() != qsizetype(words.size()))
        return false;
    qsizetype i = 0;
    for (const char* word : words)
        if (!w[i++].is(word))
            return false;
    return true;
}

MciError runPlay(MciDevice& d, const Args& a)
{
    if (a.wait)
        return kErrUnsupportedFunction; // a play that blocks until the end is never wanted here
    // Positions stay text, as their meaning depends on the device and its time format. An absent
    // bound stays unset, which the device can tell from one that was given.
    std::optional<QString> from, to;
    for (qsizetype i = 0; i < a.words.size(); ++i) {
        const bool isFrom = a.words[i].is("from");
        if (!isFrom && !a.words[i].is("to"))
            return kErrUnrecognizedKeyword;
        std::optional<QString>& slot = isFrom ? from : to;
        if (slot)
            return kErrDuplicateFlags;
        if (i + 1 >= a.words.size())
            return kErrMissingParameter;
        // Steps over the value, so the loop meets only keywords. "from" and "to" may come in
        // either order: `play x to 250 from 0` gives the same call as the usual order.
        slot = a.words[++i].text;
    }
    return d.play(from, to);
}

MciError runSet(MciDevice& d, const Args& a)
{
    const QList<Token>& w = a.words;
    if (w.size() >= 2 && w[0].is("time") && w[1].is("format")) {
        // Too few words and too many get different codes; the same pattern recurs in the other
        // handlers.
        if (w.size() != 3)
            return w.size() < 3 ? kErrMissingParameter : kErrExtraCharacters;
        if (w[2].is("ms") || w[2].is("milliseconds"))
            return d.setTimeFormat(TimeFormat::Milliseconds);
        if (w[2].is("frames"))
            return d.setTimeFormat(TimeFormat::Frames);
        if (w[2].is("tmsf"))
            return d.setTimeFormat(TimeFormat::Tmsf);
        return kErrBadTimeFormat;
    }
    if (matches(w, {"door", "open"}))
        return d.setDoor(true);
    if (matches(w, {"door", "closed"}))
        return d.setDoor(false);
    if (w.size() == 3 && w[0].is("audio") && (w[2].is("on") || w[2].is("off"))) {
        // Channels go to the device as 0 for both, 1 for left and 2 for right; -1 marks an unknown
        // word and never leaves this function.
        const int channel = w[1].is("all") ? 0 : w[1].is("left") ? 1 : w[1].is("right") ? 2 : -1;
        if (channel < 0)
            return kErrUnrecognizedKeyword;
        return d.setAudioEnabled(channel, w[2].is("on"));
    }
    return w.isEmpty() ? kErrMissingParameter : kErrUnrecognizedKeyword;
}

MciError runStatus(MciDevice& d, const Args& a, QString& answer)
{
    QList<Token> w = a.words;
    std::optional<int> track;
    // `status x length track 3` sets `track` to 3 and cuts the words down to "length", so the
    // table below needs no entries of its own for tracks. With the number left out nothing is cut,
    // and the command fails as an unrecognized keyword.
    if (w.size() == 3 && (w[0].is("length") || w[0].is("position")) && w[1].is("track")) {
        qint64 n = 0;
        if (!parseInteger(w[2].text, n))
            return kErrBadInteger;
        if (n < 1 || n > 99)
            return kErrOutOfRange;
        track = int(n);
        w.resize(1);
    }
    static const struct {
        std::initializer_list<const char*> words;
        StatusItem item;
    } items[] = {
        {{"length"}, StatusItem::Length},
        {{"position"}, StatusItem::Position},
        {{"mode"}, StatusItem::Mode},
        {{"number", "of", "tracks"}, StatusItem::NumberOfTracks},
        {{"media", "present"}, StatusItem::MediaPresent},
        {{"current", "track"}, StatusItem::CurrentTrack},
        {{"ready"}, StatusItem::Ready},
        {{"time", "format"}, StatusItem::TimeFormat},
    };
    // An entry must match all the words, so `status x number` does not pass for "number of
    // tracks".
    for (const auto& entry : items)
        if (matches(w, entry.words))
            return d.status(entry.item, track, answer);
    return w.isEmpty() ? kErrMissingParameter : kErrUnrecognizedKeyword;
}

MciError runPut(MciDevice& d, const Args& a)
{
    const QList<Token>& w = a.words;
    if (w.size() < 2 || !w[0].is("window") || !w[1].is("at"))
        return w.isEmpty() ? kErrMissingParameter : kErrUnrecognizedKeyword;
    if (w.size() != 6)
        return w.size() < 6 ? kErrMissingParameter : kErrExtraCharacters;
    qint64 v[4];
    // Each number must fit an int before the casts below, which would otherwise change its value
    // without notice.
    for (int i = 0; i < 4; ++i)
        if (!parseInteger(w[2 + i].text, v[i]) || v[i] < INT_MIN || v[i] > INT_MAX)
            return kErrBadInteger;
    // The order is x, y, width, height: `put x window at -10 0 320 240` is valid, as a window may
    // start left of its parent, but a negative size is not.
    if (v[2] < 0 || v[3] < 0)
        return kErrOutOfRange;
    return d.putWindow(QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3])));
}

MciError runCommand(const QString& command, QString& answer)
{
    QList<Token> t;
    if (const MciError e = tokenize(command, t))
        return e;
    // A command of nothing but blanks tokenizes without error and ends here, which makes t[0]
    // below valid.
    if (t.isEmpty())
        return kErrMissingCommand;
    const Token& verb = t[0];
    if (verb.is("open"))
        return runOpen(t);
    if (verb.is("close"))
        return runClose(t);

    static const char* const verbs[]
        = {"play", "pause", "resume", "stop", "seek", "set", "status", "where", "put", "setaudio", "info"};
    // The verb is judged before the alias, so an unknown verb gets its own code even when no
    // device is named or open.
    bool known = false;
    for (const char* v : verbs)
        known = known || verb.is(v);
    if (!known)
        return kErrUnrecognizedCommand;
    if (t.size() < 2)
        return kErrMissingParameter;
    // Only "close" takes "all", and it has already returned above.
    if (t[1].is("all"))
        return kErrCannotUseAll;
    OpenDevice* open = findDevice(t[1].text);
    if (!open)
        return kErrDeviceNotOpen;
    MciDevice& d = *open->device;
    Args a;
    if (const MciError e = stripWait(t, a))
        return e;
    const QList<Token>& w = a.words;

    if (verb.is("play"))
        return runPlay(d, a);
    if (verb.is("pause") || verb.is("resume") || verb.is("stop")) {
        if (!w.isEmpty())
            return kErrUnrecognizedKeyword;
        return verb.is("pause") ? d.pause() : verb.is("resume") ? d.resume() : d.stop();
    }
    if (verb.is("seek")) {
        if (w.size() != 2 || !w[0].is("to"))
            return w.size() < 2 ? kErrMissingParameter : kErrUnrecognizedKeyword;
        // A quoted target is not a command word, so its text is withheld and the device gets an
        // empty string. Lower case lets the device compare words directly.
        return d.seek(w[1].quoted ? QString() : w[1].text.toLower());
    }
    if (verb.is("set"))
        return runSet(d, a);
    if (verb.is("status"))
        return runStatus(d, a, answer);
    if (verb.is("where")) {
        if (matches(w, {"destination"}))
            return d.whereDestination(answer);
        return w.isEmpty() ? kErrMissingParameter : kErrUnrecognizedKeyword;
    }
    if (verb.is("put"))
        return runPut(d, a);
    if (verb.is("setaudio")) {
        if (w.size() != 3 || !w[0].is("volume") || !w[1].is("to"))
            return w.size() < 3 ? kErrMissingParameter : kErrUnrecognizedKeyword;
        qint64 volume = 0;
        if (!parseInteger(w[2].text, volume))
            return kErrBadInteger;
        // The command's scale runs from 0 to 1000, both ends included; devices are never handed a
        // value beyond it.
        if (volume < 0 || volume > 1000)
            return kErrOutOfRange;
        return d.setVolume(int(volume));
    }
    // info
    if (w.size() != 1)
        return w.isEmpty() ? kErrMissingParameter : kErrExtraCharacters;
    // Only "info" gets this far: each of the other known verbs has returned above. A verb added to
    // the list needs its own branch before this point.
    return d.info(w[0].text.toLower(), answer);
}

} // namespace

void registerDeviceType(const QString& type, const DeviceFactory& factory)
{
    // The built-in types must go in first; filled in later, they would overwrite a registration
    // made under the same name.
    ensureFactories();
    state().factories.insert(type.toLower(), factory);
}

void resetDeviceTypes()
{
    // Drops every registered type and puts the built-in ones back. Devices already open are not
    // touched.
    state().factories.clear();
    state().factoriesReady = false;
    ensureFactories();
}

int openDeviceCount()
{
    return int(state().devices.size());
}

// The reverse of what tokenize() does with a quoted token: `a"b` becomes `"a""b"`, which reads
// back as `a"b`.
QString quotedName(const QString& name)
{
    QString doubled = name;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

MciError sendString(const QString& command, QString* answer)
{
    QString text;
    const MciError code = runCommand(command, text);
    // A device may have written part of an answer before it failed; neither the caller nor the
    // observer gets to see it.
    if (code != kOk)
        text.clear();
    if (answer)
        *answer = text;
    if (state().observer)
        state().observer(command, code, text);
    return code;
}

namespace {

// Reports an open that came through sendOpen(); such a command has no answer text.
void tellObserver(const QString& command, MciError code)
{
    if (state().observer)
        state().observer(command, code, QString());
}

// The answer of an open, on the window's thread: the device goes under its alias unless the open
// was given up meanwhile (then it goes here, and nobody is told).
void finishOpen(const std::shared_ptr<PendingOpen>& open)
{
    std::unique_ptr<MciDevice> device;
    MciError error = kOk;
    {
        // The lock covers only the move. If the device must be destroyed, that happens on return,
        // with the mutex already free.
        const std::lock_guard lock(open->mutex);
        device = std::move(open->device);
        error = open->error;
    }
    // cancelOpen() and endOpens() take the ticket out of the table, so an answer that was already
    // queued when the open was given up stops here.
    const auto it = state().pending.constFind(open->ticket);
    if (it == state().pending.constEnd() || open->cancelled.load())
        return;
    // The ticket goes before `done` runs, so `done` may start another open, and cancelling this
    // ticket from there has no effect.
    state().pending.erase(it);
    const MciError code = addDevice(open->params.alias, std::move(device), error);
    tellObserver(open->command, code);
    if (open->done)
        open->done(code);
}

void postFinish(QCoreApplication* app, const std::shared_ptr<PendingOpen>& open)
{
    // Queued even when called on the window's thread, which keeps `done` from running inside
    // sendOpen(). The captured pointer keeps the open alive until the event has run.
    QMetaObject::invokeMethod(
        app, [open] { finishOpen(open); }, Qt::QueuedConnection);
}

void runOpenThread(const std::shared_ptr<PendingOpen>& open, const QPointer<QCoreApplication>& app)
{
    std::unique_ptr<MciDevice> device;
    MciError error = kOk;
    try {
        device = open->factory(open->params, error);
    } catch (...) {
        // Nothing a file holds may end the program: a failure of the open is the file's.
        device.reset();
        error = kErrInvalidFile;
    }
    // Given up: the device goes here, away from the window's thread.
    if (open->cancelled.load())
        device.reset();
    {
        const std::lock_guard lock(open->mutex);
        open->device = std::move(device);
        open->error = error;
    }
    // Looks at the flag again, as it may have been set since the check above. If it is set after
    // this line, finishOpen() finds the ticket gone and drops the device itself.
    QCoreApplication* target = open->cancelled.load() ? nullptr : app.data();
    if (target) {
        postFinish(target, open);
    } else {
        const std::lock_guard lock(open->mutex);
        open->device.reset();
    }
    OpenThreads& threads = openThreads();
    const std::lock_guard lock(threads.mutex);
    // Comes last, when the device has been handed over or destroyed, so a count of 0 tells
    // endOpens() that no factory is still running.
    --threads.running;
    threads.changed.notify_all();
}

} // namespace

OpenTicket sendOpen(const QString& command, std::function<void(MciError)> done)
{
    QCoreApplication* app = QCoreApplication::instance();
    auto open = std::make_shared<PendingOpen>();
    open->ticket = ++state().lastTicket;
    open->command = command;
    open->done = std::move(done);
    // Points into the PendingOpen itself, which the thread's own shared pointer keeps alive for as
    // long as the factory may read the flag.
    open->params.cancelled = &open->cancelled;
    QList<Token> t;
    MciError error = tokenize(command, t);
    if (error == kOk && (t.isEmpty() || !t[0].is("open")))
        error = t.isEmpty() ? kErrMissingCommand : kErrUnrecognizedCommand;
    // Parsing stays on the calling thread because it reads the device list and the factories,
    // which have no lock.
    if (error == kOk)
        error = parseOpen(t, open->params, open->factory);
    if (!app) {
        // No event loop to answer on: the open runs here.
        if (error == kOk) {
            std::unique_ptr<MciDevice> device = open->factory(open->params, error);
            error = addDevice(open->params.alias, std::move(device), error);
        }
        tellObserver(command, error);
        if (open->done)
            open->done(error);
        return open->ticket;
    }
    // Must precede every postFinish(), as finishOpen() ignores a ticket that is not in the table.
    // Errors found while parsing take the same way back as a finished open.
    state().pending.insert(open->ticket, open);
    if (error != kOk) {
        open->error = error;
        postFinish(app, open);
        return open->ticket;
    }
    OpenThreads& threads = openThreads();
    {
        const std::lock_guard lock(threads.mutex);
        // Counted before the thread exists; a quick thread could otherwise count itself down first
        // and bring the number to -1.
        ++threads.running;
    }
    try {
        std::thread(&runOpenThread, open, QPointer<QCoreApplication>(app)).detach();
    } catch (const std::system_error&) {
        {
            // No thread came into being to count itself down, so it is done here, and the failure
            // is answered through the event loop like any other.
            const std::lock_guard lock(threads.mutex);
            --threads.running;
        }
        open->error = kErrHardware;
        postFinish(app, open);
    }
    return open->ticket;
}

void cancelOpen(OpenTicket ticket)
{
    // take() gives a null pointer for a ticket that is unknown or already answered. The factory is
    // not interrupted: it can only notice the flag by reading it.
    if (const auto open = state().pending.take(ticket))
        open->cancelled = true;
}

bool endOpens(std::chrono::milliseconds bound)
{
    // The flags are set before the table is cleared, because the table is the way to reach the
    // opens. Clearing destroys no open whose thread still runs, since that thread holds its own
    // reference.
    for (const auto& open : std::as_const(state().pending))
        open->cancelled = true;
    state().pending.clear();
    OpenThreads& threads = openThreads();
    std::unique_lock lock(threads.mutex);
    // The count is tested before any waiting, so this returns at once when no thread is at work;
    // at the end of `bound` it gives the result of a last test.
    return threads.changed.wait_for(lock, bound, [&threads] { return threads.running == 0; });
}

QString errorText(MciError code)
{
    static const QHash<MciError, const char*> texts = {
        {kOk, "The command completed successfully."},
        {kErrUnrecognizedCommand, "The command is not one this interface knows."},
        {kErrUnrecognizedKeyword, "The command contains a word this device does not accept."},
        {kErrMissingCommand, "No command was given."},
        {kErrDeviceNotOpen, "No device is open under that name."},
        {kErrUnknownDeviceType, "The device type is unknown."},
        {kErrDuplicateAlias, "A device is already open under that alias."},
        {kErrMissingParameter, "The command lacks a value it needs."},
        {kErrBadInteger, "A value that must be a whole number is not one."},
        {kErrOutOfRange, "A value is outside the range the device accepts."},
        {kErrBadTimeFormat, "The device does not support that time format."},
        {kErrUnsupportedFunction, "The device does not support this command."},
        {kErrFileNotFound, "The file cannot be found."},
        {kErrInvalidFile, "The file cannot be played: its format is unknown or it is damaged."},
        {kErrNoClosingQuote, "A quoted name has no closing quote."},
        {kErrExtraCharacters, "A quote stands inside a word, or the command has words left over."},
        {kErrDuplicateFlags, "The command names the same option twice."},
        {kErrCannotUseAll, "\"all\" cannot be used with this command."},
        {kErrDeviceTypeRequired, "The command must name a device type."},
        {kErrFilenameRequired, "The command must name a file or device."},
        {kErrDeviceNotReady, "The device is not ready."},
        {kErrHardware, "The media system reported a failure."},
    };
    const char* text = texts.value(code, "Unknown error.");
    // The code is padded with zeros to three digits: 0 reads "MCI err 000: ..." and 263 reads "MCI
    // err 263: No command was given."
    return QStringLiteral("MCI err %1: %2").arg(code, 3, 10, QLatin1Char('0')).arg(QLatin1String(text));
}

bool watchEnd(const QString& alias, std::function<void()> onEnd)
{
    OpenDevice* d = findDevice(alias);
    QCoreApplication* app = QCoreApplication::instance();
    if (!d || !app || !onEnd)
        return false;
    // The device calls from its own threads; the watch runs where the commands come from. A
    // notice that arrives after the application object went is dropped.
    auto handOver = [target = QPointer<QCoreApplication>(app), onEnd = std::move(onEnd)] {
        if (QCoreApplication* a = target.data())
            QMetaObject::invokeMethod(a, onEnd, Qt::QueuedConnection);
    };
    // The device gets a copy of the hand-over; the original is kept below for closeDevice(), which
    // gives the last notice. A refusal also clears the kept hand-over of an earlier watch.
    if (!d->device->watchEnd(handOver)) {
        d->endWatch = nullptr;
        return false;
    }
    d->endWatch = std::move(handOver);
    return true;
}

void setCommandObserver(CommandObserver observer)
{
    state().observer = std::move(observer);
}

// The sinks are kept by the module; setting one loads it (without starting GStreamer).
void setAudioSink(const QString& description)
{
    // The description is not kept here, so without the module the call has no effect.
    if (const media::Entries* module = media::entries())
        module->setAudioSink(description);
}

void setVideoSink(const QString& description)
{
    // As with the audio sink, nothing is remembered on this side when the module is not there.
    if (const media::Entries* module = media::entries())
        module->setVideoSink(description);
}

} // namespace platform::mci
