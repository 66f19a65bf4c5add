# One compile configuration that every target of the project links (libraries, the program,
# tests, benchmarks, fuzzers): the warnings the code is kept clean of and the Qt definitions
# that keep text conversions and signal keywords explicit.
#
# ORVALEN_WARNINGS_AS_ERRORS turns the warnings into errors. CI sets it (scripts/build.sh turns
# it on when CI=true); a local build keeps warnings as warnings so that work in progress builds.

option(ORVALEN_WARNINGS_AS_ERRORS "Treat compiler warnings as errors (CI)" OFF)

add_library(orvalen_compile_config INTERFACE)
target_compile_options(orvalen_compile_config INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor
    -Wcast-qual -Wmissing-declarations
    $<$<BOOL:${ORVALEN_WARNINGS_AS_ERRORS}>:-Werror>)
# QT_NO_CAST_FROM_ASCII: every text a user reads or a file stores says which encoding it comes
# from (QStringLiteral, QLatin1String, QString::fromUtf8), so no bytes become text by accident.
# Test and benchmark code (targets with the property ORVALEN_TEST_CODE) gets QT_RESTRICTED_CAST_FROM_ASCII
# instead: its tables of expected texts stay plain literals, which are UTF-8 by construction,
# while a char pointer or a QByteArray still never turns into text unseen.
# QT_NO_KEYWORDS: signals, slots and emit are Q_SIGNALS, Q_SLOTS and Q_EMIT, which leaves the
# plain words free for GLib's headers ("signals" is a field name there) and for our own names.
target_compile_definitions(orvalen_compile_config INTERFACE
    $<IF:$<BOOL:$<TARGET_PROPERTY:ORVALEN_TEST_CODE>>,QT_RESTRICTED_CAST_FROM_ASCII,QT_NO_CAST_FROM_ASCII>
    QT_NO_KEYWORDS)
