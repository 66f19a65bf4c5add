#include "RegistryFormat.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::regformat {

namespace {

constexpr char kHeader[] = "Windows Registry Editor Version 5.00";
constexpr char kOldHeader[] = "REGEDIT4";
constexpr char kUtf8Bom[] = "\xef\xbb\xbf";

// A byte that is not part of valid UTF-8 is kept as the character kEscapeBase + byte. These
// are lone low surrogates, which valid UTF-8 can never produce, so they cannot be confused
// with decoded text.
constexpr char16_t kEscapeBase = 0xdc00;

enum class Encoding { Utf8, Windows1252 };

// Windows-1252 at 0x80..0x9f; the five bytes it leaves undefined map to the C1 controls of the
// same number, as the system's own conversion does.
constexpr char16_t kWindows1252High[32] = {0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6,
    0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013,
    0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

bool isAscii(const char* p, qsizetype n)
{
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull)
            return false;
    }
    for (; i < n; ++i) {
        if (static_cast<unsigned char>(p[i]) & 0x80)
            return false;
    }
    return true;
}

bool isContinuation(unsigned char b)
{
    return (b & 0xc0) == 0x80;
}

// Length and value of the UTF-8 sequence at s, or 0 when it is not a valid one (truncated,
// overlong, a surrogate, beyond U+10FFFF).
int utf8Sequence(const unsigned char* s, const unsigned char* e, char32_t& cp)
{
    const unsigned b = *s;
    int len;
    char32_t min;
    if (b >= 0xc2 && b <= 0xdf) {
        len = 2;
        cp = b & 0x1f;
        min = 0x80;
    } else if (b >= 0xe0 && b <= 0xef) {
        len = 3;
        cp = b & 0x0f;
        min = 0x800;
    } else if (b >= 0xf0 && b <= 0xf4) {
        len = 4;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (e - s < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if (!isContinuation(s[i]))
            return 0;
        cp = (cp << 6) | (s[i] & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return len;
}

QString decodeText(const char* p, qsizetype n, Encoding enc)
{
    if (isAscii(p, n))
        return QString::fromLatin1(p, n);
    QString out(n, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* o = begin;
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const auto* const e = s + n;
    if (enc == Encoding::Windows1252) {
        for (; s < e; ++s)
            *o++ = (*s >= 0x80 && *s < 0xa0) ? kWindows1252High[*s - 0x80] : char16_t(*s);
        return out;
    }
    while (s < e) {
        if (*s < 0x80) {
            *o++ = *s++;
            continue;
        }
        char32_t cp = 0;
        const int len = utf8Sequence(s, e, cp);
        if (len == 0) {
            *o++ = char16_t(kEscapeBase | *s++);
            continue;
        }
        s += len;
        if (cp < 0x10000) {
            *o++ = char16_t(cp);
        } else {
            cp -= 0x10000;
            *o++ = char16_t(0xd800 | (cp >> 10));
            *o++ = char16_t(0xdc00 | (cp & 0x3ff));
        }
    }
    out.truncate(o - begin);
    return out;
}

int compareNames(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

// Value names repeat from key to key: the same text shares one string instead of taking an
// allocation each time. Only pure ASCII names are shared, where bytes and text are one.
class NameCache {
public:
    QString get(const char* p, qsizetype n, Encoding enc)
    {
        if (n > kMaxLength || !isAscii(p, n))
            return decodeText(p, n, enc);
        unsigned h = 2166136261u;
        for (qsizetype i = 0; i < n; ++i)
            h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
        QString& slot = m_slots[h % kSlots];
        if (slot.size() != n || slot != QLatin1StringView(p, n))
            slot = QString::fromLatin1(p, n);
        return slot;
    }

private:
    static constexpr qsizetype kMaxLength = 64;
    static constexpr unsigned kSlots = 512;
    QString m_slots[kSlots];
};

bool isEscape(char16_t c)
{
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xff;
}

// Appends s as UTF-8, with kept bytes given back as themselves. False when s cannot be written
// so that it reads back the same: a lone surrogate that stands for no byte, or kept bytes that
// would join their neighbours into a valid sequence.
bool encodeText(QStringView s, QByteArray& out)
{
    const qsizetype start = out.size();
    out.resize(start + s.size() * 3);
    char* const begin = out.data() + start;
    char* o = begin;
    bool escapes = false;
    const char16_t* c = s.utf16();
    const char16_t* const e = c + s.size();
    for (; c < e; ++c) {
        const char32_t u = *c;
        if (u < 0x80) {
            *o++ = char(u);
        } else if (u < 0x800) {
            *o++ = char(0xc0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3f));
        } else if (u >= 0xd800 && u <= 0xdbff && c + 1 < e && c[1] >= 0xdc00 && c[1] <= 0xdfff) {
            const char32_t cp = 0x10000 + ((u - 0xd800) << 10) + (c[1] - 0xdc00);
            ++c;
            *o++ = char(0xf0 | (cp >> 18));
            *o++ = char(0x80 | ((cp >> 12) & 0x3f));
            *o++ = char(0x80 | ((cp >> 6) & 0x3f));
            *o++ = char(0x80 | (cp & 0x3f));
        } else if (isEscape(char16_t(u))) {
            *o++ = char(u - kEscapeBase);
            escapes = true;
        } else if (u >= 0xd800 && u <= 0xdfff) {
            out.truncate(start);
            return false;
        } else {
            *o++ = char(0xe0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3f));
            *o++ = char(0x80 | (u & 0x3f));
        }
    }
    out.truncate(start + (o - begin));
    if (escapes && decodeText(out.constData() + start, out.size() - start, Encoding::Utf8) != s) {
        out.truncate(start);
        return false;
    }
    return true;
}

// Appends the text quoted, with "\" and the quote escaped. False as encodeText, or when the
// text holds a line break (it would end the line).
bool appendQuoted(QStringView s, QByteArray& out, QByteArray& scratch)
{
    scratch.clear();
    if (!encodeText(s, scratch) || scratch.contains('\n'))
        return false;
    out += '"';
    const char* p = scratch.constData();
    const char* const e = p + scratch.size();
    while (p < e) {
        const char* run = p;
        while (p < e && *p != '\\' && *p != '"')
            ++p;
        out.append(run, p - run);
        if (p < e) {
            out += '\\';
            out += *p++;
        }
    }
    out += '"';
    return true;
}

bool hasControlChars(const QString& s)
{
    for (QChar c : s) {
        if (c.unicode() < 0x20)
            return true;
    }
    return false;
}

void appendHexList(const QByteArray& bytes, QByteArray& out)
{
    static const char digits[] = "0123456789abcdef";
    if (bytes.isEmpty())
        return;
    const qsizetype start = out.size();
    out.resize(start + bytes.size() * 3 - 1);
    char* o = out.data() + start;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i)
            *o++ = ',';
        const auto b = static_cast<unsigned char>(bytes[i]);
        *o++ = digits[b >> 4];
        *o++ = digits[b & 15];
    }
}

QByteArray utf16WithTerminator(const QString& s)
{
    QByteArray out;
    out.reserve((s.size() + 1) * 2);
    for (QChar c : s) {
        out += char(c.unicode() & 0xff);
        out += char(c.unicode() >> 8);
    }
    out += '\0';
    out += '\0';
    return out;
}

QString fromUtf16Bytes(const QByteArray& bytes)
{
    QString s(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 * i]);
        const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
        s[i] = QChar(char16_t(lo | (hi << 8)));
    }
    if (s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

QString fromCodePageBytes(QByteArray bytes)
{
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return decodeText(bytes.constData(), bytes.size(), Encoding::Windows1252);
}

bool appendValue(const NamedValue& nv, QByteArray& out, QByteArray& scratch)
{
    if (nv.name.isEmpty())
        out += '@';
    else if (!appendQuoted(nv.name, out, scratch))
        return false;
    out += '=';
    const RegistryValue& v = nv.value;
    switch (v.type) {
    case ValueType::String:
        if (hasControlChars(v.text) || !appendQuoted(v.text, out, scratch)) {
            // Texts a quoted line cannot hold exactly go as their UTF-16 units.
            out += "hex(1):";
            appendHexList(utf16WithTerminator(v.text), out);
        }
        break;
    case ValueType::ExpandString:
        out += "hex(2):";
        appendHexList(utf16WithTerminator(v.text), out);
        break;
    case ValueType::MultiString:
        out += "hex(7):";
        appendHexList(utf16WithTerminator(v.text), out);
        break;
    case ValueType::DWord: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", unsigned(v.dword));
        out += buf;
        break;
    }
    case ValueType::Binary:
        out += "hex:";
        appendHexList(v.bytes, out);
        break;
    }
    out += '\n';
    return true;
}

// --- reading ---------------------------------------------------------------------------

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Character classes of the reader, one table look-up each: the hex lists are most of the
// bytes of a large file.
constexpr int kNotHex = -1;
constexpr int kListPunctuation = -2; // comma and blanks, which may stand in a hex list

struct CharTable {
    int c[256] {};
    constexpr CharTable()
    {
        for (int& entry : c)
            entry = kNotHex;
        for (int i = 0; i < 10; ++i)
            c['0' + i] = i;
        for (int i = 0; i < 6; ++i) {
            c['a' + i] = 10 + i;
            c['A' + i] = 10 + i;
        }
        for (char p : {',', ' ', '\t', '\r', '\v', '\f'})
            c[static_cast<unsigned char>(p)] = kListPunctuation;
    }
};
constexpr CharTable kChars;

int hexDigit(char c)
{
    const int v = kChars.c[static_cast<unsigned char>(c)];
    return v >= 0 ? v : -1;
}

struct Span {
    const char* b = nullptr;
    const char* e = nullptr;
    bool empty() const { return b == e; }
    qsizetype size() const { return e - b; }
    bool equals(const char* text) const
    {
        const auto n = qsizetype(std::strlen(text));
        return size() == n && std::memcmp(b, text, size_t(n)) == 0;
    }
    bool startsWith(const char* text) const
    {
        const auto n = qsizetype(std::strlen(text));
        return size() >= n && std::memcmp(b, text, size_t(n)) == 0;
    }
};

Span trimmed(const char* b, const char* e)
{
    while (b < e && isBlank(*b))
        ++b;
    while (e > b && isBlank(e[-1]))
        --e;
    return {b, e};
}

// The lines of the text, each without its end and blanks around it.
class LineReader {
public:
    LineReader(const char* b, const char* e)
        : m_p(b)
        , m_end(e)
    {
    }
    bool atEnd() const { return m_p >= m_end; }
    const char* position() const { return m_p; }
    void rewind(const char* p, qint64 number)
    {
        m_p = p;
        m_number = number;
        m_peekedAt = nullptr;
    }
    qint64 number() const { return m_number; }
    Span next()
    {
        const Span s = peek();
        m_p = m_next;
        ++m_number;
        return s;
    }
    // The next line without taking it; looked for once however often asked.
    Span peek()
    {
        if (m_peekedAt != m_p) {
            const void* nl = std::memchr(m_p, '\n', size_t(m_end - m_p));
            const char* lineEnd = nl ? static_cast<const char*>(nl) : m_end;
            m_next = nl ? lineEnd + 1 : m_end;
            m_peeked = trimmed(m_p, lineEnd);
            m_peekedAt = m_p;
        }
        return m_peeked;
    }

private:
    const char* m_p;
    const char* m_end;
    const char* m_next = nullptr;
    const char* m_peekedAt = nullptr;
    Span m_peeked;
    qint64 m_number = 0;
};

// A line that carries on a hex list: digits, commas and blanks only.
bool isHexContinuation(Span s)
{
    if (s.empty())
        return false;
    if (s.e[-1] == '\\')
        --s.e;
    for (const char* p = s.b; p < s.e; ++p) {
        if (kChars.c[static_cast<unsigned char>(*p)] == kNotHex)
            return false;
    }
    return true;
}

// Reads the quoted text at p (which holds the opening quote) into [text.b, text.e): the file's
// own bytes when nothing is escaped, else `scratch` unescaped. On success p is past the quote.
bool parseQuoted(const char*& p, const char* e, QByteArray& scratch, Span& text)
{
    if (p >= e || *p != '"')
        return false;
    ++p;
    const auto* quote = static_cast<const char*>(std::memchr(p, '"', size_t(e - p)));
    if (!quote)
        return false;
    const auto* q = static_cast<const char*>(std::memchr(p, '\\', size_t(quote - p)));
    if (!q) {
        text = {p, quote};
        p = quote + 1;
        return true;
    }
    scratch.clear();
    scratch.append(p, q - p);
    while (q < e) {
        const char c = *q++;
        if (c == '"') {
            text = {scratch.constData(), scratch.constData() + scratch.size()};
            p = q;
            return true;
        }
        if (c == '\\') {
            if (q >= e)
                return false;
            scratch += *q++;
        } else {
            scratch += c;
        }
    }
    return false;
}

bool parseHexNumber(Span s, quint32& value)
{
    if (s.empty() || s.size() > 8)
        return false;
    value = 0;
    for (const char* p = s.b; p < s.e; ++p) {
        const int d = hexDigit(*p);
        if (d < 0)
            return false;
        value = (value << 4) | quint32(d);
    }
    return true;
}

// Bytes written as "01,ab, 2" (one or two digits each, blanks allowed around them), into
// `out` when given; -1 when the list is malformed, else the count.
qsizetype parseHexList(Span s, QByteArray* out)
{
    if (out)
        out->clear();
    s = trimmed(s.b, s.e);
    if (s.empty())
        return 0;
    if (out)
        out->reserve(s.size() / 3 + 1);
    qsizetype count = 0;
    const char* p = s.b;
    // The usual form, "hh," over and over, in a tight loop first.
    while (s.e - p > 3) {
        const int hi = kChars.c[static_cast<unsigned char>(p[0])];
        const int lo = kChars.c[static_cast<unsigned char>(p[1])];
        if (hi < 0 || lo < 0 || p[2] != ',' || kChars.c[static_cast<unsigned char>(p[3])] < 0)
            break;
        if (out)
            *out += char(hi * 16 + lo);
        ++count;
        p += 3;
    }
    while (true) {
        while (p < s.e && isBlank(*p))
            ++p;
        int digits = 0;
        int value = 0;
        for (int d; p < s.e && (d = hexDigit(*p)) >= 0; ++p) {
            if (++digits > 2)
                return -1;
            value = value * 16 + d;
        }
        if (digits == 0)
            return -1;
        if (out)
            *out += char(value);
        ++count;
        while (p < s.e && isBlank(*p))
            ++p;
        if (p == s.e)
            return count;
        if (*p++ != ',')
            return -1;
    }
}

// Checks the data after "name=", and makes the value of it when `v` is given.
bool parseData(Span data, Encoding enc, QByteArray& scratch, RegistryValue* v)
{
    if (data.empty())
        return false;
    if (*data.b == '"') {
        const char* p = data.b;
        Span text;
        if (!parseQuoted(p, data.e, scratch, text) || p != data.e)
            return false;
        if (v)
            *v = RegistryValue::fromString(decodeText(text.b, text.size(), enc));
        return true;
    }
    if (data.startsWith("dword:")) {
        quint32 n = 0;
        if (!parseHexNumber({data.b + 6, data.e}, n))
            return false;
        if (v)
            *v = RegistryValue::fromDWord(n);
        return true;
    }
    QByteArray bytes;
    QByteArray* const out = v ? &bytes : nullptr;
    if (data.startsWith("hex:")) {
        if (parseHexList({data.b + 4, data.e}, out) < 0)
            return false;
        if (v)
            *v = RegistryValue::fromBinary(bytes);
        return true;
    }
    if (!data.startsWith("hex("))
        return false;
    const char* close = data.b + 4;
    while (close + 1 < data.e && !(close[0] == ')' && close[1] == ':'))
        ++close;
    quint32 type = 0;
    if (close + 1 >= data.e || !parseHexNumber({data.b + 4, close}, type))
        return false;
    const qsizetype count = parseHexList({close + 2, data.e}, out);
    if (count < 0)
        return false;
    switch (type) {
    case 1:
    case 2:
    case 7:
        if (enc == Encoding::Windows1252) {
            if (v)
                *v = RegistryValue::fromString(fromCodePageBytes(bytes), static_cast<ValueType>(type));
            return true;
        }
        // An odd count of bytes is no UTF-16 text; taking it for one would lose its last byte.
        if (count % 2)
            return false;
        if (v)
            *v = RegistryValue::fromString(fromUtf16Bytes(bytes), static_cast<ValueType>(type));
        return true;
    case 3:
        if (v)
            *v = RegistryValue::fromBinary(bytes);
        return true;
    case 4:
        if (count != 4)
            return false;
        if (v)
            *v = RegistryValue::fromDWord(quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8
                | quint32(quint8(bytes[2])) << 16 | quint32(quint8(bytes[3])) << 24);
        return true;
    default:
        // Types the program never reads are kept as binary data.
        if (v)
            *v = RegistryValue::fromBinary(bytes);
        return true;
    }
}

// Checks a value line, and makes the value of it when `out` is given.
bool parseValueLine(Span line, Encoding enc, QByteArray& scratch, NameCache* names, NamedValue* out)
{
    const char* p = line.b;
    if (*p == '@') {
        if (out)
            out->name.clear();
        ++p;
    } else {
        Span name;
        if (!parseQuoted(p, line.e, scratch, name))
            return false;
        if (out)
            out->name = names->get(name.b, name.size(), enc);
    }
    if (p >= line.e || *p != '=')
        return false;
    return parseData(trimmed(p + 1, line.e), enc, scratch, out ? &out->value : nullptr);
}

// The value line that begins with `first`, joined with the lines that carry its hex list on
// (after a trailing backslash). Only lines that look like the rest of a list are taken, so a
// cut list never swallows the key line after it. `cut` tells that the lines ran out while the
// list might go on: with more text to come, the line must wait for it.
Span joinContinuations(Span first, LineReader& lines, QByteArray& joined, bool& cut)
{
    cut = false;
    if (first.e[-1] != '\\')
        return first;
    if (lines.atEnd()) {
        cut = true;
        return first;
    }
    if (!isHexContinuation(lines.peek()))
        return first;
    joined.clear();
    joined.append(first.b, first.size() - 1);
    while (true) {
        if (lines.atEnd()) {
            cut = true;
            break;
        }
        if (!isHexContinuation(lines.peek()))
            break;
        const Span more = lines.next();
        const bool goesOn = more.e[-1] == '\\';
        joined.append(more.b, more.size() - (goesOn ? 1 : 0));
        if (!goesOn)
            break;
    }
    return {joined.constData(), joined.constData() + joined.size()};
}

bool isValueLine(Span line)
{
    return *line.b == '"' || *line.b == '@';
}

bool isSameOrBelow(const QString& lowerPath, const QString& lowerAncestor)
{
    return lowerPath.startsWith(lowerAncestor)
        && (lowerPath.size() == lowerAncestor.size() || lowerPath[lowerAncestor.size()] == QLatin1Char('\\'));
}

// The key with this path, made with every missing parent.
KeyData& ensureKey(KeyMap& keys, const QString& path)
{
    const QString lower = path.toLower();
    const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
    // Files are written in key order: a key past the last one is new, and its parent exists
    // when the last key is that parent or below it. Then it is added at the end at once.
    const auto last = std::prev(keys.end());
    if (lower > last.key()) {
        const qsizetype lowerCut = lower.lastIndexOf(QLatin1Char('\\'));
        const QString parent = lowerCut > 0 ? lower.left(lowerCut) : QString();
        if (parent.isEmpty() || isSameOrBelow(last.key(), parent))
            return *keys.insert(keys.cend(), lower, KeyData {path, {}});
    } else {
        const auto it = keys.find(lower);
        if (it != keys.end())
            return *it;
    }
    if (cut > 0)
        ensureKey(keys, path.left(cut));
    return *keys.insert(lower, KeyData {path, {}});
}

// The key named by the text between the brackets of a key line; null when it names another
// hive.
KeyData* keyOfLine(Hive hive, Span inner, Encoding enc, KeyMap& keys)
{
    const char* root = hiveRootName(hive);
    const auto rootLen = qsizetype(std::strlen(root));
    if (inner.size() < rootLen || qstrnicmp(inner.b, root, size_t(rootLen)) != 0)
        return nullptr;
    if (inner.size() == rootLen)
        return &keys[QString()];
    if (inner.b[rootLen] != '\\')
        return nullptr;
    const char* rest = inner.b + rootLen + 1;
    return &ensureKey(keys, normalisePath(decodeText(rest, inner.e - rest, enc)));
}

} // namespace

// --- values of a key --------------------------------------------------------------------

QList<NamedValue>::const_iterator ValueList::lowerBound(const QString& name) const
{
    decode();
    return std::lower_bound(m_values.cbegin(), m_values.cend(), name,
        [](const NamedValue& nv, const QString& n) { return compareNames(nv.name, n) < 0; });
}

const NamedValue* ValueList::find(const QString& name) const
{
    const auto it = lowerBound(name);
    return it != m_values.cend() && compareNames(it->name, name) == 0 ? &*it : nullptr;
}

void ValueList::insert(const NamedValue& nv)
{
    const auto it = lowerBound(nv.name);
    const qsizetype at = it - m_values.cbegin();
    if (it != m_values.cend() && compareNames(it->name, nv.name) == 0)
        m_values[at] = nv;
    else
        m_values.insert(at, nv);
}

bool ValueList::remove(const QString& name)
{
    const auto it = lowerBound(name);
    if (it == m_values.cend() || compareNames(it->name, name) != 0)
        return false;
    m_values.remove(it - m_values.cbegin());
    return true;
}

qsizetype ValueList::size() const
{
    decode();
    return m_values.size();
}

QList<NamedValue>::const_iterator ValueList::begin() const
{
    decode();
    return m_values.cbegin();
}

QList<NamedValue>::const_iterator ValueList::end() const
{
    decode();
    return m_values.cend();
}

void ValueList::addLines(const std::shared_ptr<const SourceText>& source, qint64 from, qint64 to, bool codePage)
{
    if (m_lines.isEmpty()) {
        m_source = source;
        m_codePage = codePage;
    }
    if (!m_lines.isEmpty() && m_lines.constLast() == from) {
        m_lines.last() = to;
        return;
    }
    m_lines << from << to;
}

namespace {

constexpr qsizetype kChunk = 1 << 20;

// Bytes [from, to) of the source, whole or not at all.
bool readRange(const SourceText& source, qint64 from, qint64 to, QByteArray& out)
{
    out.resize(qsizetype(to - from));
    qsizetype done = 0;
    while (done < out.size()) {
        const qsizetype n = source.read(from + done, out.data() + done, out.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

int ValueList::passLinesOn(QByteArray& out, const std::function<bool()>& flush) const
{
    if (m_lines.isEmpty() || m_codePage)
        return 0;
    QByteArray piece;
    for (qsizetype i = 0; i < m_lines.size(); i += 2) {
        for (qint64 from = m_lines[i]; from < m_lines[i + 1]; from += kChunk) {
            if (!readRange(*m_source, from, std::min(m_lines[i + 1], from + kChunk), piece))
                return -1;
            out += piece;
            if (!flush())
                return -1;
        }
        if (!out.endsWith('\n'))
            out += '\n';
    }
    return 1;
}

// Makes the values of the lines noted by the reader; of equal names the one read last stays,
// as it would have replaced the others.
void ValueList::decode() const
{
    if (m_lines.isEmpty())
        return;
    const Encoding enc = m_codePage ? Encoding::Windows1252 : Encoding::Utf8;
    QList<NamedValue> read = std::move(m_values);
    QByteArray text;
    QByteArray joined;
    QByteArray scratch;
    NameCache names;
    NamedValue nv;
    bool sorted = true;
    for (qsizetype i = 0; i < m_lines.size(); i += 2) {
        // The source was read to its end before; a failure now is the disk's, and the lines
        // are then left out as unreadable ones are.
        if (!readRange(*m_source, m_lines[i], m_lines[i + 1], text))
            continue;
        LineReader lines(text.constData(), text.constData() + text.size());
        while (!lines.atEnd()) {
            const Span first = lines.next();
            if (first.empty() || !isValueLine(first))
                continue;
            bool cut = false;
            const Span line = joinContinuations(first, lines, joined, cut);
            if (!parseValueLine(line, enc, scratch, &names, &nv))
                continue;
            if (!read.isEmpty() && compareNames(read.constLast().name, nv.name) >= 0)
                sorted = false;
            read.append(nv);
        }
    }
    m_lines.clear();
    m_source.reset();
    if (!sorted) {
        std::stable_sort(read.begin(), read.end(),
            [](const NamedValue& a, const NamedValue& b) { return compareNames(a.name, b.name) < 0; });
        QList<NamedValue> kept;
        kept.reserve(read.size());
        for (qsizetype i = 0; i < read.size(); ++i) {
            if (i + 1 < read.size() && compareNames(read[i].name, read[i + 1].name) == 0)
                continue;
            kept.append(read[i]);
        }
        read = std::move(kept);
    }
    m_values = std::move(read);
}

// --- sources -------------------------------------------------------------------------------

namespace {

class MemorySource : public SourceText {
public:
    explicit MemorySource(QByteArray text)
        : m_text(std::move(text))
    {
    }
    qsizetype read(qint64 from, char* out, qsizetype size) const override
    {
        if (from < 0 || from >= m_text.size())
            return 0;
        const qsizetype n = std::min<qint64>(size, m_text.size() - from);
        std::memcpy(out, m_text.constData() + from, size_t(n));
        return n;
    }
    qint64 sizeHint() const override { return m_text.size(); }

private:
    QByteArray m_text;
};

class FileSource : public SourceText {
public:
    explicit FileSource(int fd)
        : m_fd(fd)
    {
    }
    ~FileSource() override { ::close(m_fd); }
    qsizetype read(qint64 from, char* out, qsizetype size) const override
    {
        while (true) {
            const ssize_t n = ::pread(m_fd, out, size_t(size), off_t(from));
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }
    qint64 sizeHint() const override
    {
        struct stat st { };
        return ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : -1;
    }

private:
    int m_fd;
};

} // namespace

std::shared_ptr<const SourceText> memorySource(const QByteArray& text)
{
    return std::make_shared<MemorySource>(text);
}

std::shared_ptr<const SourceText> fileSource(int fd)
{
    return std::make_shared<FileSource>(fd);
}

// --- the file ----------------------------------------------------------------------------

namespace {
// Each hive's name in the file and the file it lives in, in the order of Hive.
constexpr struct {
    const char* root;
    const char* file;
} kHives[] = {
    {"HKEY_CURRENT_USER", "user.reg"},
    {"HKEY_LOCAL_MACHINE", "machine.reg"},
    {"HKEY_CLASSES_ROOT", "classes.reg"},
};
} // namespace

const char* hiveRootName(Hive hive)
{
    return kHives[static_cast<int>(hive)].root;
}

const char* hiveFileName(Hive hive)
{
    return kHives[static_cast<int>(hive)].file;
}

QStringList splitPath(const QString& path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString normalisePath(const QString& path)
{
    const QLatin1Char separator('\\');
    if (!path.startsWith(separator) && !path.endsWith(separator) && !path.contains(QLatin1String("\\\\")))
        return path;
    return splitPath(path).join(separator);
}

namespace {

// The whole lines of the `held` bytes read into `data`, [start, limit), past a byte order mark at
// the text's start; false when no line of them has ended yet and more text is to come.
bool wholeLines(const char* data, qsizetype held, bool atEnd, bool& startSeen, const char*& start, const char*& limit)
{
    start = data;
    limit = data + held;
    if (!atEnd) {
        const void* lastBreak = ::memrchr(data, '\n', size_t(held));
        if (!lastBreak)
            return false;
        limit = static_cast<const char*>(lastBreak) + 1;
    }
    if (!startSeen) {
        startSeen = true;
        if (held >= 3 && std::memcmp(data, kUtf8Bom, 3) == 0)
            start += 3;
    }
    return true;
}

} // namespace

// The text is read in pieces of a fixed size, each checked while it is fresh in the cache;
// a line that runs over the end of a piece waits for the next one.
ParseReport parse(
    Hive hive, const std::shared_ptr<const SourceText>& source, KeyMap& keys, const std::function<bool()>& interrupted)
{
    keys.clear();
    keys.insert(QString(), KeyData {});
    ParseReport report;
    // A small file is read in one piece of its own size (and one byte more, to see its end).
    const qint64 hint = source->sizeHint();
    QByteArray buffer(hint >= 0 && hint < kChunk ? qsizetype(hint) + 1 : kChunk, Qt::Uninitialized);
    qsizetype held = 0; // bytes in the buffer
    qint64 bufferAt = 0; // offset of the buffer's first byte in the text
    qint64 linesBefore = 0; // lines of the text before the buffer
    bool atEnd = false;
    bool startSeen = false; // the byte order mark was looked for
    bool firstLine = true;
    Encoding enc = Encoding::Utf8;
    KeyData* current = nullptr;
    QByteArray joined;
    QByteArray scratch;
    auto bad = [&report](qint64 line) {
        if (report.badLines++ == 0)
            report.firstBadLine = line;
    };

    while (!atEnd) {
        // A file of one piece is read whole: only a larger one is asked about.
        if (report.size >= kChunk && interrupted && interrupted()) {
            report.interrupted = true;
            return report;
        }
        if (held == buffer.size())
            buffer.resize(buffer.size() * 2); // one line longer than the buffer
        const qsizetype n = source->read(bufferAt + held, buffer.data() + held, buffer.size() - held);
        if (n < 0) {
            report.readFailed = true;
            return report;
        }
        atEnd = n == 0;
        held += n;
        report.size += n;
        const char* const data = buffer.constData();
        const char* start = nullptr;
        const char* limit = nullptr;
        if (!wholeLines(data, held, atEnd, startSeen, start, limit))
            continue;
        LineReader lines(start, limit);
        while (!lines.atEnd()) {
            const char* const lineStart = lines.position();
            const qint64 linesDone = lines.number();
            const Span first = lines.next();
            const qint64 number = linesBefore + lines.number();
            if (first.empty() || *first.b == ';')
                continue;
            // The header comes first, before anything but blank lines and comments. Without it
            // the lines are still read: a damaged first line must not cost the rest.
            if (firstLine) {
                firstLine = false;
                if (first.equals(kHeader)) {
                    report.headerFound = true;
                    continue;
                }
                if (first.equals(kOldHeader)) {
                    report.headerFound = true;
                    report.oldFormat = true;
                    enc = Encoding::Windows1252;
                    continue;
                }
            }
            if (*first.b == '[') {
                current = first.size() >= 2 && first.e[-1] == ']'
                    ? keyOfLine(hive, {first.b + 1, first.e - 1}, enc, keys)
                    : nullptr;
                // Until the next good key line, values have no key to go to.
                if (current)
                    ++report.keyLines;
                else
                    bad(number);
                continue;
            }
            if (!isValueLine(first)) {
                bad(number);
                continue;
            }
            bool cut = false;
            const Span line = joinContinuations(first, lines, joined, cut);
            if (cut && !atEnd) {
                lines.rewind(lineStart, linesDone);
                break;
            }
            if (!current || !parseValueLine(line, enc, scratch, nullptr, nullptr)) {
                bad(number);
                continue;
            }
            current->values.addLines(source, bufferAt + (lineStart - data), bufferAt + (lines.position() - data),
                enc == Encoding::Windows1252);
        }
        linesBefore += lines.number();
        const qsizetype used = lines.position() - data;
        std::memmove(buffer.data(), buffer.constData() + used, size_t(held - used));
        held -= used;
        bufferAt += used;
    }
    return report;
}

ParseReport parse(Hive hive, const QByteArray& text, KeyMap& keys)
{
    return parse(hive, memorySource(text), keys);
}

namespace {

// What one pass over a text tells of one key: how often a key line names it, and, in the first
// of its sections, where its lines end and where the lines of one value name are.
struct KeyScan {
    bool read = false; // read to its end, in the current format
    int sections = 0;
    SectionPlace section;
    int matches = 0; // value lines of the name in the first section
    qint64 valueFrom = -1; // the first of them, with its continuation lines
    qint64 valueTo = -1;
    NamedValue found;
};

// Whether the key line `line` names the key whose lower-case, normalised path is `lowerPath`,
// read as the reader reads key lines.
bool namesKey(Hive hive, Span line, const QString& lowerPath)
{
    if (line.size() < 2 || line.e[-1] != ']')
        return false;
    const Span inner {line.b + 1, line.e - 1};
    const char* root = hiveRootName(hive);
    const auto rootLen = qsizetype(std::strlen(root));
    if (inner.size() < rootLen || qstrnicmp(inner.b, root, size_t(rootLen)) != 0)
        return false;
    if (inner.size() == rootLen)
        return lowerPath.isEmpty();
    if (inner.b[rootLen] != '\\')
        return false;
    // Most key lines of a large file end in another name: an ASCII last name is compared first.
    const qsizetype cut = lowerPath.lastIndexOf(QLatin1Char('\\')) + 1;
    const QStringView last = QStringView(lowerPath).mid(cut);
    if (!last.isEmpty() && last.size() < inner.size() && std::all_of(last.begin(), last.end(), [](QChar c) {
            return c.unicode() < 0x80 && c != QLatin1Char('\\');
        })) {
        const char* tail = inner.e - last.size();
        for (qsizetype i = 0; i < last.size(); ++i) {
            if (QChar::toLower(char16_t(static_cast<unsigned char>(tail[i]))) != last[i].unicode())
                return false;
        }
    }
    const char* rest = inner.b + rootLen + 1;
    return normalisePath(decodeText(rest, inner.e - rest, Encoding::Utf8)).toLower() == lowerPath;
}

// The start of the first line in [p, limit) whose first character after blanks is "[", where
// p starts a line; null when there is none.
const char* nextKeyLine(const char* p, const char* limit)
{
    const char* lineStart = p;
    for (const char* at = p; at < limit;) {
        const auto* bracket = static_cast<const char*>(std::memchr(at, '[', size_t(limit - at)));
        if (!bracket)
            return nullptr;
        const auto* lastBreak = static_cast<const char*>(::memrchr(lineStart, '\n', size_t(bracket - lineStart)));
        if (lastBreak)
            lineStart = lastBreak + 1;
        const char* q = lineStart;
        while (q < bracket && isBlank(*q))
            ++q;
        if (q == bracket)
            return lineStart;
        at = bracket + 1;
    }
    return nullptr;
}

KeyScan scanKey(
    Hive hive, const SourceText& source, const QString& lowerPath, const QString* name, const SectionPlace* known)
{
    KeyScan scan;
    QByteArray buffer(known ? qsizetype(known->end - known->from) + 1 : kChunk, Qt::Uninitialized);
    qsizetype held = 0;
    qint64 bufferAt = known ? known->from : 0;
    const qint64 readEnd = known ? known->end : -1;
    bool atEnd = false;
    bool startSeen = known != nullptr;
    bool headerSeen = known != nullptr;
    bool inSection = known != nullptr; // in the first section of the key
    if (known) {
        scan.sections = 1;
        scan.section = *known;
        scan.section.end = known->from;
    }
    QByteArray joined;
    QByteArray scratch;
    NameCache names;
    NamedValue nv;
    while (!atEnd) {
        if (held == buffer.size())
            buffer.resize(buffer.size() * 2);
        qsizetype want = buffer.size() - held;
        if (readEnd >= 0)
            want = qsizetype(std::min<qint64>(want, readEnd - (bufferAt + held)));
        const qsizetype n = want > 0 ? source.read(bufferAt + held, buffer.data() + held, want) : 0;
        if (n < 0)
            return scan;
        held += n;
        atEnd = n == 0;
        const char* const data = buffer.constData();
        const char* start = nullptr;
        const char* limit = nullptr;
        if (!wholeLines(data, held, atEnd, startSeen, start, limit))
            continue;
        LineReader lines(start, limit);
        while (!lines.atEnd()) {
            // Outside the key's first section only key lines count: the next one is looked for
            // by its bracket, which a line holds first (after blanks) only when it is a key line.
            if (headerSeen && !inSection) {
                const char* const next = nextKeyLine(lines.position(), limit);
                if (!next) {
                    lines.rewind(limit, lines.number());
                    break;
                }
                lines.rewind(next, lines.number());
            }
            const char* const lineStart = lines.position();
            const qint64 linesDone = lines.number();
            const Span first = lines.next();
            if (first.empty() || *first.b == ';')
                continue;
            if (!headerSeen) {
                // Only the current format is changed in place: the older one is in another
                // encoding, and a text without its header is read as damaged.
                if (!first.equals(kHeader))
                    return scan;
                headerSeen = true;
                continue;
            }
            if (*first.b == '[') {
                inSection = false;
                if (namesKey(hive, first, lowerPath) && ++scan.sections == 1) {
                    inSection = true;
                    scan.section.from = scan.section.end = bufferAt + (lines.position() - data);
                    scan.section.endHasBreak = lines.position()[-1] == '\n';
                }
                continue;
            }
            Span line = first;
            if (isValueLine(first)) {
                bool cut = false;
                line = joinContinuations(first, lines, joined, cut);
                if (cut && !atEnd) {
                    lines.rewind(lineStart, linesDone);
                    break;
                }
            }
            if (!inSection)
                continue;
            const qint64 lineEnd = bufferAt + (lines.position() - data);
            scan.section.end = lineEnd;
            scan.section.endHasBreak = lines.position()[-1] == '\n';
            // A line that cannot be read is no value of any name: the reader leaves it out.
            if (name && isValueLine(line) && parseValueLine(line, Encoding::Utf8, scratch, &names, &nv)
                && compareNames(nv.name, *name) == 0 && ++scan.matches == 1) {
                scan.valueFrom = bufferAt + (lineStart - data);
                scan.valueTo = lineEnd;
                scan.found = nv;
            }
        }
        const qsizetype used = lines.position() - data;
        std::memmove(buffer.data(), buffer.constData() + used, size_t(held - used));
        held -= used;
        bufferAt += used;
    }
    scan.read = headerSeen;
    return scan;
}

} // namespace

int keyLines(Hive hive, const SourceText& source, const QString& path, SectionPlace* first)
{
    const KeyScan scan = scanKey(hive, source, normalisePath(path).toLower(), nullptr, nullptr);
    if (first)
        *first = scan.section;
    return scan.read ? scan.sections : -1;
}

std::optional<ValueSplice> spliceValue(
    Hive hive, const SourceText& source, const QString& path, const NamedValue& nv, const SectionPlace* known)
{
    const KeyScan scan = scanKey(hive, source, normalisePath(path).toLower(), &nv.name, known);
    if (!scan.read || scan.sections != 1 || scan.matches > 1)
        return std::nullopt;
    ValueSplice splice;
    splice.section = scan.section;
    splice.found = scan.section;
    if (scan.matches == 1 && scan.found.name == nv.name && scan.found.value == nv.value) {
        splice.unchanged = true;
        return splice;
    }
    QByteArray scratch;
    if (scan.matches == 0) {
        // A new value goes after the key's last line, before the blank line that parts it from
        // the next key.
        splice.from = splice.to = scan.section.end;
        if (!scan.section.endHasBreak)
            splice.replacement += '\n';
    } else {
        splice.from = scan.valueFrom;
        splice.to = scan.valueTo;
    }
    if (!appendValue(nv, splice.replacement, scratch))
        return std::nullopt;
    splice.section.end += splice.replacement.size() - (splice.to - splice.from);
    if (splice.to == scan.section.end)
        splice.section.endHasBreak = true;
    return splice;
}

namespace {

// Appends "[<root>\<path>]" and a line break; false when the path cannot be written so that it
// reads back the same.
bool appendKeyLine(Hive hive, const QString& path, QByteArray& out)
{
    out += '[';
    out += hiveRootName(hive);
    if (!path.isEmpty()) {
        out += '\\';
        const qsizetype before = out.size();
        if (!encodeText(path, out) || out.indexOf('\n', before) >= 0)
            return false;
    }
    out += "]\n";
    return true;
}

} // namespace

QByteArray headerLine()
{
    return QByteArray(kHeader) + '\n';
}

std::optional<QByteArray> changeLines(Hive hive, const QString& path, const NamedValue& nv, bool withHeader)
{
    QByteArray out = withHeader ? headerLine() : QByteArray();
    out += '\n';
    QByteArray scratch;
    if (!appendKeyLine(hive, normalisePath(path), out) || !appendValue(nv, out, scratch))
        return std::nullopt;
    return out;
}

bool serialise(Hive hive, const KeyMap& keys, const Sink& sink, QByteArrayView afterHeader)
{
    // One buffer for the whole write: emptied, never freed, between the pieces. Freed and grown
    // again for each piece, a large file cost its size many times over in copies and in fresh
    // pages from the system.
    QByteArray out;
    out.reserve(2 * kChunk);
    out += kHeader;
    out += '\n';
    out += afterHeader;
    bool sinkOk = true;
    // Hands the text on in pieces, so that a large file is never held whole.
    const std::function<bool()> flush = [&]() {
        if (out.size() < kChunk)
            return true;
        sinkOk = sink(out.constData(), out.size());
        out.truncate(0);
        return sinkOk;
    };
    QByteArray scratch;
    for (const KeyData& key : keys) {
        out += '\n';
        if (!appendKeyLine(hive, key.path, out))
            return false;
        const int passed = key.values.passLinesOn(out, flush);
        if (passed < 0)
            return false;
        if (passed == 0) {
            for (const NamedValue& nv : key.values) {
                if (!appendValue(nv, out, scratch) || !flush())
                    return false;
            }
        }
        if (!flush())
            return false;
    }
    return out.isEmpty() || sink(out.constData(), out.size());
}

std::optional<QByteArray> serialise(Hive hive, const KeyMap& keys)
{
    QByteArray all;
    if (!serialise(hive, keys, [&all](const char* data, qsizetype size) {
            all.append(data, size);
            return true;
        }))
        return std::nullopt;
    return all;
}

} // namespace platform::regformat
