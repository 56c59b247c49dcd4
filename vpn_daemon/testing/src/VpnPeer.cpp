/*
 * Builds a working VPN server for one test: keys and configuration go into a temporary folder,
 * then a second network namespace is set up and OpenVPN and an HTTP server are started inside it.
 * The constructor returns only after both have reported that they are running, and throws with
 * their output otherwise. Tests then compare the listener's log with the tunnel's address range to
 * see which way a request travelled. The caller's default route stays untouched until
 * routeThroughPeer() is called.
 */
#include "hx/test/VpnPeer.h"

#include <chrono>
#include <stdexcept>

namespace hx::test {

namespace {

std::string withoutPrefix(const std::string& cidr)
{
    return cidr.substr(0, cidr.find('/'));
}

void openssl(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"/usr/bin/openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    runTool(argv);
}

} // namespace

VpnPeer::VpnPeer() : VpnPeer(Options{}) {}

VpnPeer::VpnPeer(const Options& options) : _options(options)
{
    // A throw-away PKI: the authority and the server's certificate.
    const std::string ca = _dir / "ca.pem";
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=VPN test CA", "-keyout",
             _dir / "ca.key", "-out", ca});
    // Only a signing request at this point; the authority created above turns it into a
    // certificate below, once the extensions file exists.
    openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=vpn-peer", "-keyout", _dir / "server.key", "-out",
             _dir / "server.csr"});
    // The serverAuth usage lets the certificate pass clients that insist on a server certificate.
    writeFile(_dir / "server.ext", "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                                   "extendedKeyUsage=serverAuth\n");
    openssl({"x509", "-req", "-in", _dir / "server.csr", "-CA", ca, "-CAkey", _dir / "ca.key", "-CAcreateserial",
             "-days", "2", "-extfile", _dir / "server.ext", "-out", _dir / "server.pem"});
    const ChildResult printed = runTool({"/usr/bin/openssl", "x509", "-in", _dir / "server.pem", "-noout",
                                         "-fingerprint", "-sha256"});
    const auto equals = printed.out.find('=');
    if (equals == std::string::npos)
        throw std::runtime_error("no fingerprint: " + printed.out);
    // A SHA-256 digest is 32 bytes: 64 hex digits and 31 colons make 95 characters, which leaves
    // out the label before the equals sign and the newline after the digest.
    _fingerprint = printed.out.substr(equals + 1, 95);

    // The server lets in only the accepted token, read from the file OpenVPN hands over.
    writeFile(_dir / "verify.sh",
              "#!/bin/sh\n[ \"$(/usr/bin/sed -n 2p \"$1\")\" = '" + _options.acceptedToken + "' ]\n", 0700);
    // OpenVPN writes the credentials file for verify.sh into this folder, so it has to exist
    // before a client logs in.
    makeFolders(_dir / "tmp");
    const std::string peer = withoutPrefix(_options.peerAddress);
    writeFile(_dir / "server.conf", "dev hxpeer0\n"
                                    "dev-type tun\n"
                                    "proto udp\n"
                                    "local " + peer + "\n"
                                    "port 1194\n"
                                    "topology subnet\n"
                                    "server " + _options.tunnelNetwork + " 255.255.255.0\n"
                                    "push \"redirect-gateway def1\"\n"
                                    "ca " + ca + "\n"
                                    "cert " + (_dir / "server.pem") + "\n"
                                    "key " + (_dir / "server.key") + "\n"
                                    "dh none\n"
                                    "verify-client-cert none\n"
                                    "username-as-common-name\n"
                                    "script-security 2\n"
                                    "auth-user-pass-verify " + (_dir / "verify.sh") + " via-file\n"
                                    "tmp-dir " + (_dir / "tmp") + "\n"
                                    "keepalive 10 60\n"
                                    "verb 3\n");

    // Must come before OpenVPN starts, because the configuration binds it to the peer's veth
    // address.
    _namespace = std::make_unique<PeerNamespace>(_options.localVeth, _options.localAddress, _options.peerVeth,
                                                 _options.peerAddress);
    // The HTTP server binds to this address, so it has to be on the loopback first.
    _namespace->run({"/usr/sbin/ip", "addr", "add", std::string(ListenerAddress) + "/32", "dev", "lo"});
    // Only the network namespace is entered, so the paths under _dir stay valid. nsenter then
    // replaces itself with the program, which keeps the child's pid.
    const std::vector<std::string> enter{"/usr/bin/nsenter", "-t", std::to_string(_namespace->holder()), "-n"};
    std::vector<std::string> server = enter;
    server.insert(server.end(), {"/usr/sbin/openvpn", "--config", _dir / "server.conf"});
    _server = std::make_unique<ChildProcess>(server);
    makeFolders(_dir / "www");
    writeFile(_dir / "www/index.html", "vpn peer\n", 0644);
    std::vector<std::string> listener = enter;
    // Unbuffered output (-u) lets the start-up line awaited below arrive at once.
    listener.insert(listener.end(), {"/usr/bin/python3", "-u", "-m", "http.server", std::to_string(_options.httpPort),
                                     "--bind", ListenerAddress, "--directory", _dir / "www"});
    _listener = std::make_unique<ChildProcess>(listener);
    if (!eventually([&] { return _server->out().find("Initialization Sequence Completed") != std::string::npos; },
                    std::chrono::seconds(30)))
        throw std::runtime_error("the VPN peer did not start: " + _server->out() + _server->err());
    if (!eventually([&] { return _listener->out().find("Serving HTTP") != std::string::npos ||
                                 _listener->err().find("Serving HTTP") != std::string::npos; },
                    std::chrono::seconds(30)))
        throw std::runtime_error("the listener did not start: " + _listener->out() + _listener->err());
}

// If the constructor throws, this body does not run; the members' declaration order then gives the
// same sequence, so keep _namespace ahead of the processes and _dir ahead of them all.
VpnPeer::~VpnPeer()
{
    // Each child is killed by its pid before the namespace's holder goes.
    _sink.reset();
    _listener.reset();
    _server.reset();
    _namespace.reset();
}

std::string VpnPeer::host() const
{
    return withoutPrefix(_options.peerAddress);
}

void VpnPeer::routeThroughPeer() const
{
    // ip refuses a second default route of the same metric, so the caller's namespace must not
    // have one yet.
    runTool({"/usr/sbin/ip", "route", "add", "default", "via", host(), "dev", _options.localVeth});
}

std::string VpnPeer::listenerLog() const
{
    // Python's http.server logs requests to stderr. With the default options a request through the
    // tunnel shows a 198.18.8.x source, one sent straight over the veth pair 198.18.0.1.
    return _listener->err();
}

std::string VpnPeer::serverLog() const
{
    return _server->out() + _server->err();
}

void VpnPeer::startSink(int port)
{
    // Serves one connection at a time and reads until the client closes its sending side, then
    // answers with the byte count as decimal text, for example 1048576 after 1 MiB.
    std::vector<std::string> argv{"/usr/bin/nsenter", "-t", std::to_string(_namespace->holder()), "-n",
                                  "/usr/bin/python3", "-u", "-c",
                                  "import socket,sys\n"
                                  "s=socket.socket()\n"
                                  "s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
                                  "s.bind(('" + std::string(ListenerAddress) + "'," + std::to_string(port) + "))\n"
                                  "s.listen(8)\n"
                                  "print('ready',flush=True)\n"
                                  "while True:\n"
                                  "    c,_=s.accept()\n"
                                  "    n=0\n"
                                  "    while True:\n"
                                  "        b=c.recv(1<<20)\n"
                                  "        if not b: break\n"
                                  "        n+=len(b)\n"
                                  "    c.sendall(str(n).encode())\n"
                                  "    c.close()\n"};
    // The new process starts before the previous one is released, so a further call needs another
    // port, and only the latest sink stays alive.
    _sink = std::make_unique<ChildProcess>(argv);
    if (!eventually([&] { return _sink->out().find("ready") != std::string::npos; }, std::chrono::seconds(10)))
        throw std::runtime_error("the sink did not start: " + _sink->err());
}

} // namespace hx::test
