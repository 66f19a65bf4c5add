// A desktop session manager in a process of its own, for the end-to-end tests of the session's
// messages (the X session management protocol, as the desktops' session managers speak it). It
// listens on a local socket only, prints "SESSION_MANAGER=<address>" and then, one line each,
// "registered", "saved" (a client finished a save) and "closed". It reads commands on its input:
// "checkpoint" asks every client to save without ending the session (as a desktop does when it
// saves the session, and as it does right after a client registers), "logout" asks them to save
// for the session's end and then tells them to end.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

struct Client {
    SmsConn sms = nullptr;
    IceConn ice = nullptr;
    bool endingSession = false;
};

std::vector<Client> g_clients;

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

Client* clientOf(SmsConn sms)
{
    for (Client& c : g_clients) {
        if (c.sms == sms)
            return &c;
    }
    return nullptr;
}

void saveYourself(Client& c, int type, bool shutdown)
{
    c.endingSession = shutdown;
    SmsSaveYourself(c.sms, type, shutdown ? True : False, SmInteractStyleNone, False);
}

Status registerClient(SmsConn sms, SmPointer, char* previousId)
{
    char* id = SmsGenerateClientID(sms);
    SmsRegisterClientReply(sms, id);
    std::free(id);
    std::free(previousId);
    say("registered");
    // A new client is asked to save its own state at once, so that the session learns its
    // properties.
    if (Client* c = clientOf(sms))
        saveYourself(*c, SmSaveLocal, false);
    return 1;
}

void saveYourselfDone(SmsConn sms, SmPointer, Bool)
{
    say("saved");
    Client* c = clientOf(sms);
    if (c && c->endingSession)
        SmsDie(sms);
}

void interactRequest(SmsConn sms, SmPointer, int)
{
    SmsInteract(sms);
}

void interactDone(SmsConn, SmPointer, Bool) { }

void saveYourselfRequest(SmsConn sms, SmPointer, int, Bool, int, Bool, Bool)
{
    if (Client* c = clientOf(sms))
        saveYourself(*c, SmSaveBoth, false);
}

void phase2Request(SmsConn sms, SmPointer)
{
    SmsSaveYourselfPhase2(sms);
}

void closeConnection(SmsConn sms, SmPointer, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    const auto gone = std::find_if(g_clients.begin(), g_clients.end(), [sms](const Client& c) { return c.sms == sms; });
    if (gone != g_clients.end()) {
        IceConn ice = gone->ice;
        g_clients.erase(gone);
        SmsCleanUp(sms);
        IceSetShutdownNegotiation(ice, False);
        IceCloseConnection(ice);
    }
    say("closed");
}

void setProperties(SmsConn, SmPointer, int count, SmProp** properties)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn sms, SmPointer)
{
    SmsReturnProperties(sms, 0, nullptr);
}

Status newClient(SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**)
{
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = phase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
        | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
        | SmsGetPropertiesProcMask;
    for (Client& c : g_clients) {
        if (c.ice == SmsGetIceConnection(sms))
            c.sms = sms;
    }
    return 1;
}

// Only clients on this machine's local socket may connect, without a cookie.
Bool localClientsOnly(char* hostName)
{
    return hostName && std::strncmp(hostName, "local/", 6) == 0 ? True : False;
}

} // namespace

int main()
{
    char error[256] = {};
    if (!SmsInitialize("orvalen-test", "1.0", newClient, nullptr, localClientsOnly, sizeof error, error)) {
        std::fprintf(stderr, "session manager: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "session manager: %s\n", error);
        return 1;
    }
    std::vector<IceListenObj> local;
    std::string address;
    for (int i = 0; i < count; ++i) {
        char* id = IceGetListenConnectionString(listeners[i]);
        const bool isLocal = std::strncmp(id, "local/", 6) == 0;
        if (isLocal) {
            IceSetHostBasedAuthProc(listeners[i], localClientsOnly);
            local.push_back(listeners[i]);
            address = id;
        }
        std::free(id);
    }
    if (local.empty()) {
        std::fprintf(stderr, "session manager: no local socket\n");
        return 1;
    }
    std::printf("SESSION_MANAGER=%s\n", address.c_str());
    std::fflush(stdout);

    std::string input;
    for (;;) {
        std::vector<pollfd> fds {{STDIN_FILENO, POLLIN, 0}};
        for (IceListenObj l : local)
            fds.push_back({IceGetListenConnectionNumber(l), POLLIN, 0});
        for (const Client& c : g_clients)
            fds.push_back({IceConnectionNumber(c.ice), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents) {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                return 0; // the test has gone
            input.append(buffer, size_t(n));
            for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
                const std::string command = input.substr(0, end);
                for (Client& c : g_clients) {
                    if (c.sms && (command == "checkpoint" || command == "logout"))
                        saveYourself(c, SmSaveBoth, command == "logout");
                }
            }
        }
        for (size_t i = 0; i < local.size(); ++i) {
            if (!fds[1 + i].revents)
                continue;
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(local[i], &status);
            if (!ice)
                continue;
            g_clients.push_back({nullptr, ice, false});
            IceConnectStatus state;
            while ((state = IceConnectionStatus(ice)) == IceConnectPending)
                IceProcessMessages(ice, nullptr, nullptr);
            if (state != IceConnectAccepted) {
                g_clients.pop_back();
                IceCloseConnection(ice);
            }
        }
        const size_t first = 1 + local.size();
        std::vector<IceConn> ready;
        for (size_t i = first; i < fds.size(); ++i) {
            if (fds[i].revents)
                ready.push_back(g_clients[i - first].ice);
        }
        for (IceConn ice : ready) {
            const bool known
                = std::any_of(g_clients.begin(), g_clients.end(), [ice](const Client& c) { return c.ice == ice; });
            if (known && IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError) {
                const auto gone
                    = std::find_if(g_clients.begin(), g_clients.end(), [ice](const Client& c) { return c.ice == ice; });
                if (gone != g_clients.end()) {
                    if (gone->sms)
                        SmsCleanUp(gone->sms);
                    g_clients.erase(gone);
                }
                IceSetShutdownNegotiation(ice, False);
                IceCloseConnection(ice);
                say("closed");
            }
        }
    }
}
