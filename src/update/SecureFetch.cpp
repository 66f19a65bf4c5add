#include "SecureFetch.h"

#include "services/OutsideCommands.h"

namespace SecureFetch {

Result Fetch(const QString& address, const Options& options)
{
    // The transfer waits in an event loop of its own: commands from outside act once it is over.
    const OutsideCommands::Wait wait;
    return platform::net::fetch(address, options);
}

} // namespace SecureFetch
