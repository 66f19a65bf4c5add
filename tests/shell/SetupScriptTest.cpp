// scripts/setup.sh as it runs on a fresh machine, with stand-ins for the package tools.
//
// The stand-ins come first on a PATH that holds nothing else but awk and grep, so the script
// can reach neither the real package manager nor a real sudo.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// Knows the packages listed in $STANDIN_DIR/installed, one a line, and answers as dpkg-query
// does: exit 1 as soon as any package asked about is unknown.
const char* const kDpkgQuery = R"(#!/bin/bash
known=" "
[ -f "$STANDIN_DIR/installed" ] && known=" $(tr '\n' ' ' <"$STANDIN_DIR/installed") "
rc=0
for arg in "$@"; do
    case "$arg" in -*) continue ;; esac
    echo "$arg" >>"$STANDIN_DIR/asked.log"
    if [[ $known == *" $arg "* ]]; then
        echo "$arg install ok installed"
    else
        echo "dpkg-query: no packages found matching $arg" >&2
        rc=1
    fi
done
exit $rc
)";

// Records its arguments; `install` fails with $STANDIN_INSTALL_RC when that is set.
const char* const kAptGet = R"(#!/bin/bash
echo "apt-get $*" >>"$STANDIN_DIR/calls.log"
if [ "$1" = install ] && [ -n "${STANDIN_INSTALL_RC:-}" ]; then
    exit "$STANDIN_INSTALL_RC"
fi
exit 0
)";

const char* const kSudo = R"(#!/bin/bash
echo "sudo" >>"$STANDIN_DIR/calls.log"
exec "$@"
)";

const char* const kId = R"(#!/bin/bash
echo "${STANDIN_UID:-0}"
)";

// Lists the locales of $STANDIN_DIR/locales, one a line, when that file is there; otherwise the
// ones the script makes, as on a machine that has them.
const char* const kLocale = R"(#!/bin/bash
if [ -f "$STANDIN_DIR/locales" ]; then while IFS= read -r l; do echo "$l"; done <"$STANDIN_DIR/locales"; else printf 'C\nC.utf8\nPOSIX\nde_DE.utf8\nen_US.utf8\n'; fi
)";

// Records its arguments, as apt-get's stand-in does.
const char* const kLocaledef = R"(#!/bin/bash
echo "localedef $*" >>"$STANDIN_DIR/calls.log"
)";

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
    QStringList calls; // apt-get and sudo, in order
    QStringList installs; // packages of every `apt-get install`
    QStringList asked; // the packages dpkg-query was asked about
};

class FreshMachine {
public:
    FreshMachine()
    {
        QDir().mkpath(bin());
        QDir().mkpath(tools());
        write(QStringLiteral("dpkg-query"), kDpkgQuery);
        write(QStringLiteral("apt-get"), kAptGet);
        write(QStringLiteral("id"), kId);
        write(QStringLiteral("locale"), kLocale);
        write(QStringLiteral("localedef"), kLocaledef);
        for (const char* tool : {"awk", "grep", "tr"}) {
            const QString real = QStandardPaths::findExecutable(QLatin1String(tool));
            QFile::link(real, tools() + QLatin1Char('/') + QLatin1String(tool));
        }
    }

    void withSudo() { write(QStringLiteral("sudo"), kSudo); }
    void setLocales(const QStringList& locales)
    {
        QFile f(m_dir.path() + QStringLiteral("/locales"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(locales.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    void setInstalled(const QStringList& packages)
    {
        QFile f(m_dir.path() + QStringLiteral("/installed"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(packages.join(QLatin1Char('\n')).toUtf8() + '\n');
    }

    Outcome run(const QMap<QString, QString>& extraEnv = {}) const
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), bin() + QLatin1Char(':') + tools());
        env.insert(QStringLiteral("STANDIN_DIR"), m_dir.path());
        env.insert(QStringLiteral("HOME"), m_dir.path());
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStandardPaths::findExecutable(QStringLiteral("bash")),
            {testsupport::sourceDir() + QStringLiteral("/scripts/setup.sh")});
        Outcome o;
        if (!p.waitForFinished(60000))
            return o;
        o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.out = QString::fromUtf8(p.readAllStandardOutput());
        o.err = QString::fromUtf8(p.readAllStandardError());
        o.calls = lines(QStringLiteral("calls.log"));
        for (const QString& call : o.calls) {
            if (call.startsWith(QLatin1String("apt-get install ")))
                o.installs += packagesOf(call);
        }
        o.asked = lines(QStringLiteral("asked.log"));
        return o;
    }

private:
    QString bin() const { return m_dir.path() + QStringLiteral("/bin"); }
    QString tools() const { return m_dir.path() + QStringLiteral("/tools"); }

    void write(const QString& name, const char* text) const
    {
        QFile f(bin() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QStringList lines(const QString& name) const
    {
        QFile f(m_dir.path() + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The words of a command line that are not options and not the command itself.
    static QStringList packagesOf(const QString& line)
    {
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QStringList packages;
        for (const QString& w : words) {
            if (!w.startsWith(QLatin1Char('-')) && w != QLatin1String("apt-get") && w != QLatin1String("install"))
                packages << w;
        }
        return packages;
    }

    QTemporaryDir m_dir;
};

const QStringList kUpdateThenInstall {QStringLiteral("update"), QStringLiteral("install")};

// The apt-get sub-commands in the order they ran.
QStringList aptCommands(const Outcome& o)
{
    QStringList commands;
    for (const QString& call : o.calls) {
        if (call.startsWith(QLatin1String("apt-get ")))
            commands << call.section(QLatin1Char(' '), 1, 1);
    }
    return commands;
}

} // namespace

TEST(SetupScript, AFreshMachineGetsEveryPackageInOneInstallAfterOneUpdate)
{
    FreshMachine machine;
    const Outcome o = machine.run();
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    ASSERT_FALSE(o.asked.isEmpty());
    EXPECT_EQ(aptCommands(o), kUpdateThenInstall);
    QStringList expected = o.asked;
    QStringList installed = o.installs;
    expected.sort();
    installed.sort();
    EXPECT_EQ(installed, expected);
    // It says what it installs.
    for (const QString& package : o.asked)
        EXPECT_TRUE(o.out.contains(package)) << package.toStdString();
}

TEST(SetupScript, InstallsOnlyWhatIsMissing)
{
    struct Case {
        const char* name;
        int installedCount; // of the packages the script asks about, the first N are there
        QStringList expectedCommands;
    };
    const Case cases[] = {
        {"all there: nothing runs", -1, {}},
        {"all but the last", -2, kUpdateThenInstall},
        {"only the first", 1, kUpdateThenInstall},
    };
    const QStringList all = FreshMachine().run().asked;
    ASSERT_GT(all.size(), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshMachine machine;
        const qsizetype count = c.installedCount == -1 ? all.size() : c.installedCount == -2 ? all.size() - 1 : 1;
        machine.setInstalled(all.mid(0, count));
        const Outcome o = machine.run();
        EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
        EXPECT_EQ(aptCommands(o), c.expectedCommands);
        EXPECT_EQ(o.installs, all.mid(count));
        if (c.expectedCommands.isEmpty()) {
            EXPECT_EQ(o.out, QString());
        }
    }
}

TEST(SetupScript, WithoutRootItAsksSudoOrSaysItNeedsRoot)
{
    {
        SCOPED_TRACE("a user with sudo: both apt-get calls go through sudo");
        FreshMachine machine;
        machine.withSudo();
        const Outcome o = machine.run({{QStringLiteral("STANDIN_UID"), QStringLiteral("1000")}});
        EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
        EXPECT_EQ(o.calls.size(), 4);
        EXPECT_EQ(o.calls.value(0), QStringLiteral("sudo"));
        EXPECT_TRUE(o.calls.value(1).startsWith(QLatin1String("apt-get update")));
        EXPECT_EQ(o.calls.value(2), QStringLiteral("sudo"));
        EXPECT_TRUE(o.calls.value(3).startsWith(QLatin1String("apt-get install")));
        EXPECT_TRUE(o.out.contains(QLatin1String("needs root")));
    }
    {
        SCOPED_TRACE("a user without sudo: a clear message, no install, a failure");
        FreshMachine machine;
        const Outcome o = machine.run({{QStringLiteral("STANDIN_UID"), QStringLiteral("1000")}});
        EXPECT_NE(o.exitCode, 0);
        EXPECT_TRUE(o.calls.isEmpty());
        EXPECT_TRUE(o.err.contains(QLatin1String("needs root"))) << o.err.toStdString();
    }
}

TEST(SetupScript, AFailedInstallFailsTheScript)
{
    FreshMachine machine;
    const Outcome o = machine.run({{QStringLiteral("STANDIN_INSTALL_RC"), QStringLiteral("100")}});
    EXPECT_NE(o.exitCode, 0);
    EXPECT_EQ(aptCommands(o), kUpdateThenInstall);
}

// The locales the benchmarks time the program in are made only where they are missing, each
// once, and by root as the packages are.
TEST(SetupScript, MakesOnlyTheLocalesThatAreMissing)
{
    const QStringList all = FreshMachine().run().asked;
    // A machine with every locale made lists hundreds after the ones looked for: read through a
    // pipe, the list goes on being written after the match is found.
    QStringList many {QStringLiteral("de_DE.utf8"), QStringLiteral("en_US.utf8")};
    for (int i = 0; i < 2000; ++i)
        many << QStringLiteral("zz_%1.utf8").arg(i, 4, 10, QLatin1Char('0'));
    struct Case {
        const char* name;
        QStringList locales;
        QString uid;
        QStringList expectedCalls;
    };
    const Case cases[] = {
        {"both there", {QStringLiteral("C"), QStringLiteral("de_DE.utf8"), QStringLiteral("en_US.UTF-8")},
            QStringLiteral("0"), {}},
        {"both there among many", many, QStringLiteral("0"), {}},
        {"German missing", {QStringLiteral("C"), QStringLiteral("en_US.utf8")}, QStringLiteral("0"),
            {QStringLiteral("localedef -i de_DE -f UTF-8 de_DE.UTF-8")}},
        {"both missing, a user with sudo", {QStringLiteral("C"), QStringLiteral("POSIX")}, QStringLiteral("1000"),
            {QStringLiteral("sudo"), QStringLiteral("localedef -i en_US -f UTF-8 en_US.UTF-8"), QStringLiteral("sudo"),
                QStringLiteral("localedef -i de_DE -f UTF-8 de_DE.UTF-8")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshMachine machine;
        machine.withSudo();
        machine.setInstalled(all);
        machine.setLocales(c.locales);
        const Outcome o = machine.run({{QStringLiteral("STANDIN_UID"), c.uid}});
        EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
        EXPECT_EQ(o.calls, c.expectedCalls);
    }
}
