// The addresses, versions and texts of the update check, and the signature check.

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "UpdateServer.h"
#include "update/SignatureCheck.h"
#include "update/UpdateVersion.h"

using namespace UpdateVersion;

// Checks the text functions of the update check and the Ed25519 signature check, mostly with
// tables of inputs and expected results. Each table row has a name that SCOPED_TRACE adds to a
// failure, so a new case needs only a new row. The text tests pass strings straight in and share
// no state. The signature test first signs a file on disk and reads the signature back, then
// varies the key, the message or the signature row by row.
TEST(UpdateTexts, AddressesAreLowerCaseWithOneSlashAndNoBlanks)
{
    struct Case {
        const char* name;
        const char* url;
        const char* file;
        const char* expected;
    };
    // Lower-casing covers the path and file name as well as the host, and blanks go wherever they
    // stand: "my downloads " with "orvalen 1.6.msg" ends in mydownloads/orvalen1.6.msg. On a
    // server that tells case apart, the files must therefore be stored under such names.
    const Case cases[] = {
        {"slash added", "https://www.example.org/orvalen/downloads", "orvalen.ver",
            "https://www.example.org/orvalen/downloads/orvalen.ver"},
        {"slash kept single", "https://www.example.org/orvalen/downloads/", "orvalen.ver",
            "https://www.example.org/orvalen/downloads/orvalen.ver"},
        {"lower case", "HTTPS://Www.Example.ORG/Down/", "OrvalenInstall.RUN",
            "https://www.example.org/down/orvaleninstall.run"},
        {"blanks dropped", "https://www.example.org/my downloads ", "orvalen 1.6.msg",
            "https://www.example.org/mydownloads/orvalen1.6.msg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileAddress(QString::fromUtf8(c.url), QString::fromUtf8(c.file)), QString::fromUtf8(c.expected));
    }
    // The name functions keep the capitals they are given. Lower-casing happens only when
    // FileAddress joins the name to the address.
    EXPECT_EQ(VersionFileName(QStringLiteral("Orvalen")), QStringLiteral("Orvalen.ver"));
    EXPECT_EQ(NotesFileName(QStringLiteral("Orvalen"), QStringLiteral("1.6")), QStringLiteral("Orvalen.1.6.msg"));
}

TEST(UpdateTexts, VersionsAreDigitsDotDigitsOfAtMostEightCharacters)
{
    struct Case {
        const char* name;
        const char* text;
        std::optional<Version> expected;
    };
    // The dot counts towards the eight characters: "1234.567" just fits and "1234.5678" is one too
    // long. "123456789" would fail for its missing dot anyway, so the row with the dot is the one
    // that pins the length limit.
    const Case cases[] = {
        {"plain", "1.6", Version {1, 6}},
        {"two-digit minor", "1.10", Version {1, 10}},
        {"line end around it", " 2.0\r\n", Version {2, 0}},
        {"eight characters", "1234.567", Version {1234, 567}},
        {"nine characters", "123456789", std::nullopt},
        {"nine with a dot", "1234.5678", std::nullopt},
        {"three parts", "1.5.1", std::nullopt},
        {"no minor", "2", std::nullopt},
        {"an error page", "<html>", std::nullopt},
        {"a sign", "-1.5", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseVersion(QString::fromUtf8(c.text)), c.expected);
    }
    // Compared as numbers, not as text.
    EXPECT_GT((Version {1, 10}), (Version {1, 9}));
    // The minor part is written as a plain number, so 10 keeps its zero and does not read as 2.1.
    EXPECT_EQ(VersionText({2, 10}), QStringLiteral("2.10"));
}

TEST(UpdateTexts, ManualSiteDropsTheSchemeAndCutsAfterDotCom)
{
    struct Case {
        const char* name;
        const char* url;
        const char* expected;
    };
    // Only the text up to the first "//" is dropped, so a later "//" in the path stays. The search
    // for ".com" ignores case, yet the result keeps the capitals of the input, unlike FileAddress.
    const Case cases[] = {
        {"no .com", "https://www.example.org/orvalen/downloads", "www.example.org/orvalen/downloads"},
        {"cut after .com", "https://www.Example.COM/orvalen/downloads", "www.Example.COM"},
        {"first // only", "https://host.net//x", "host.net//x"},
        {"no scheme", "www.example.com.au/x", "www.example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ManualSite(QString::fromUtf8(c.url)), QString::fromUtf8(c.expected));
    }
    // The address goes through the same shortening as ManualSite, and the blank before the second
    // line break is part of the expected text.
    EXPECT_EQ(UpdateFailedText(QStringLiteral("https://www.example.org/orvalen/downloads")),
        QStringLiteral("An error has occurred and the update has failed.\r\nDownload the new version of this "
                       "application manually at \r\nwww.example.org/orvalen/downloads"));
}

TEST(UpdateTexts, OfferWithAndWithoutNotes)
{
    // Empty notes leave out the heading and the dashed line too, not just the notes.
    EXPECT_EQ(OfferText(QStringLiteral("1.5"), QStringLiteral("1.6"), QString(), false),
        QStringLiteral("The program's current version is 1.5.\r\nVersion 1.6 is available."));
    EXPECT_EQ(OfferText(QStringLiteral("1.5"), QStringLiteral("1.6"), QStringLiteral("A\r\nB"), false),
        QStringLiteral("The program's current version is 1.5.\r\nVersion 1.6 is available.\r\n\r\nChanges included in "
                       "this update:\r\n---------------------------------------\r\nA\r\nB"));
}

TEST(SignatureCheck, OnlyTheExactBytesWithTheRightKeyVerify)
{
    testsupport::UpdateKeys keys;
    ASSERT_TRUE(keys.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("installer"));
    const QByteArray message("#!/bin/sh\necho installed\n");
    {
        // The inner block closes the file, which writes out its buffer, before sign() opens it by
        // path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(message);
    }
    ASSERT_TRUE(keys.sign(path, path + QStringLiteral(".sig")));
    QFile sigFile(path + QStringLiteral(".sig"));
    ASSERT_TRUE(sigFile.open(QIODevice::ReadOnly));
    const QByteArray signature = sigFile.readAll();

    QByteArray flipped = message;
    // Byte 3 is the 'b' of "/bin"; flipping its lowest bit makes it 'c'. The length stays the
    // same, so only the content can cause the refusal. Writing to the copy detaches it, so message
    // itself is unchanged.
    flipped[3] = char(flipped[3] ^ 1);
    QByteArray otherKey = keys.publicKey();
    // The altered key keeps its length, so this case tests the key's content, while the last row
    // tests its size.
    otherKey[0] = char(otherKey[0] ^ 0x40);
    struct Case {
        const char* name;
        QByteArray key;
        QByteArray message;
        QByteArray signature;
        bool expected;
    };
    // Each failing row changes just one of the three inputs of the good row, so a wrong result
    // points at that input. Short or empty input has to give false like any other mismatch.
    const Case cases[] = {
        {"good", keys.publicKey(), message, signature, true},
        {"one bit of the file", keys.publicKey(), flipped, signature, false},
        {"file cut short", keys.publicKey(), message.chopped(1), signature, false},
        {"another key", otherKey, message, signature, false},
        {"signature cut short", keys.publicKey(), message, signature.chopped(1), false},
        {"no signature", keys.publicKey(), message, QByteArray(), false},
        {"key of the wrong size", keys.publicKey().chopped(1), message, signature, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SignatureCheck::VerifyEd25519(c.key, c.message, c.signature), c.expected);
    }
}
