/*
 * Runs an aiosmtpd server in a Python child process and reads back what it has recorded. The
 * constructor writes the embedded script into a folder named after the address and passes address,
 * folder, user, password and refused recipients as arguments, with the other options as
 * environment variables. It then waits for the script's "READY <port>" line. The script stores
 * each accepted message as a JSON file and appends one byte per AUTH command or failed login to
 * marker files. Messages, FailedLogins and AuthCommands read those files afresh on every call, and
 * the destructor stops the process.
 */
#include "testing/SmtpPeer.h"
#include "testing/PeerProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace testing_support {

namespace {

// With port 0 the script binds a probe socket to learn a free port, closes it and hands that port
// to the controller. Each message is written under a .tmp name and renamed to .json, so a reader
// matching msg_*.json never sees a half-written record. The counter is zero-padded to five digits
// so that name order is arrival order.
const char* kScript = R"PY(
import asyncio, base64, json, os, socket, ssl, sys, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

address, folder, user, password = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
refused = set(a.lower() for a in sys.argv[5:])
count = [0]

class Handler:
    async def handle_RCPT(self, server, session, envelope, addr, rcpt_options):
        if addr.lower() in refused:
            return '550 5.1.1 No such user here'
        envelope.rcpt_tos.append(addr)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        record = {
            'mail_from': envelope.mail_from,
            'rcpt_tos': envelope.rcpt_tos,
            'mail_options': envelope.mail_options,
            'content': base64.b64encode(envelope.original_content).decode('ascii'),
            'encrypted': server.transport.get_extra_info('ssl_object') is not None,
            'hello': session.host_name or '',
        }
        count[0] += 1
        tmp = os.path.join(folder, 'msg_%05d.tmp' % count[0])
        with open(tmp, 'w') as f:
            json.dump(record, f)
        os.rename(tmp, os.path.join(folder, 'msg_%05d.json' % count[0]))
        return '250 OK queued'

def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == user.encode() \
        and auth_data.password == password.encode()
    if not ok:
        with open(os.path.join(folder, 'failed_logins'), 'a') as f:
            f.write('x')
    return AuthResult(success=ok, handled=False)

class RecordingSMTP(SMTP):
    # Every AUTH command the client sends is noted, answered or not: a test can tell that no login
    # left before the connection was safe.
    async def smtp_AUTH(self, arg):
        with open(os.path.join(folder, 'auth_commands'), 'a') as f:
            f.write('x')
        return await super().smtp_AUTH(arg)

class SevenBitHandler(Handler):
    # A server that takes 7-bit text only does not say 8BITMIME.
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        return [r for r in responses if r != '250-8BITMIME']

class RecordingController(Controller):
    def factory(self):
        return RecordingSMTP(self.handler, **self.SMTP_kwargs)

port = int(os.environ.get('SMTP_PEER_PORT', '0'))
if port == 0:
    probe = socket.socket()
    probe.bind((address, 0))
    port = probe.getsockname()[1]
    probe.close()
tls = os.environ.get('SMTP_PEER_TLS', '')
kwargs = {}
if user:
    # With STARTTLS the server takes no login before the connection is encrypted. (It cannot tell
    # a connection encrypted from the first byte from a plain one, so there it does not ask.)
    kwargs = dict(authenticator=authenticator, auth_required=True, auth_require_tls=(tls == 'starttls'))
left_out = [m for m in os.environ.get('SMTP_PEER_LEAVE_OUT_AUTH', '').split(',') if m]
if left_out:
    kwargs['auth_exclude_mechanism'] = left_out
if os.environ.get('SMTP_PEER_ASCII_ONLY'):
    kwargs['enable_SMTPUTF8'] = False
if tls:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(os.environ['SMTP_PEER_CERT'], os.environ['SMTP_PEER_KEY'])
    if tls == 'implicit':
        kwargs['ssl_context'] = context
    else:
        kwargs['tls_context'] = context
handler = SevenBitHandler() if os.environ.get('SMTP_PEER_NO_8BITMIME') else Handler()
controller = RecordingController(handler, hostname=address, port=port, **kwargs)
controller.start()
print('READY %d' % port, flush=True)
try:
    while True:
        time.sleep(3600)
finally:
    controller.stop()
)PY";

}  // namespace

// Because the folder is named after the address, peers on different addresses under one work
// folder keep separate scripts and records.
SmtpPeer::SmtpPeer(const std::string& workFolder, SmtpPeerOptions options)
    : folder_(workFolder + "/smtp-peer-" + options.address), options_(std::move(options)) {
    QDir().mkpath(QString::fromStdString(folder_));
    const QString script = QString::fromStdString(folder_ + "/peer.py");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly)) {
        startError_ = "cannot write the server script";
        return;
    }
    f.write(kScript);
    f.close();
    // The first four arguments become sys.argv[1] to sys.argv[4] in that order. Any refused
    // recipients follow and are lower-cased by the script, so refusal ignores case.
    QStringList args{script, QString::fromStdString(options_.address), QString::fromStdString(folder_),
                     QString::fromStdString(options_.user), QString::fromStdString(options_.password)};
    for (const std::string& r : options_.refuseRecipients) args << QString::fromStdString(r);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SMTP_PEER_PORT"), QString::number(options_.port));
    // For Tls::None an empty value is passed. The script treats it as false, so no TLS context is
    // built and auth_require_tls stays False.
    env.insert(QStringLiteral("SMTP_PEER_TLS"), options_.tls == SmtpPeerOptions::Tls::Implicit   ? QStringLiteral("implicit")
                                                : options_.tls == SmtpPeerOptions::Tls::StartTls ? QStringLiteral("starttls")
                                                                                                  : QString());
    // Certificate and key paths are always passed, but the script reads them only when
    // SMTP_PEER_TLS is non-empty.
    env.insert(QStringLiteral("SMTP_PEER_CERT"), QString::fromStdString(options_.tlsCert));
    env.insert(QStringLiteral("SMTP_PEER_KEY"), QString::fromStdString(options_.tlsKey));
    QStringList leftOut;
    for (const std::string& m : options_.leaveOutAuth) leftOut << QString::fromStdString(m);
    // With no mechanisms left out this joins to an empty string, and the script drops the empty
    // piece after splitting, so nothing is excluded.
    env.insert(QStringLiteral("SMTP_PEER_LEAVE_OUT_AUTH"), leftOut.join(QLatin1Char(',')));
    // The script tests these variables for presence only, so they are inserted just when the
    // feature is turned off.
    if (!options_.offer8BitMime) env.insert(QStringLiteral("SMTP_PEER_NO_8BITMIME"), QStringLiteral("1"));
    if (!options_.offerSmtpUtf8) env.insert(QStringLiteral("SMTP_PEER_ASCII_ONLY"), QStringLiteral("1"));
    process_.setProcessEnvironment(env);
    testing_peers::EndWithTestProgram(process_);
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    // On any failure port_ stays 0, so Started() reports false and StartError() holds the reason.
    if (!process_.waitForStarted(10000)) {
        startError_ = "python3 did not start";
        return;
    }
    std::string out;
    // Each wait lasts up to 20 s, and the loop ends when no output comes in that time or the
    // process has ended. A newline after READY is required so a number still arriving is not
    // parsed. For example, "READY 38211\n" gives p = 0 and stoi("38211\n") = 38211.
    while (process_.waitForReadyRead(20000)) {
        out += process_.readAllStandardOutput().toStdString();
        size_t p = out.find("READY ");
        if (p != std::string::npos && out.find('\n', p) != std::string::npos) {
            port_ = std::stoi(out.substr(p + 6));
            return;
        }
    }
    // A Python traceback goes to stderr, so it is appended to whatever stdout had shown.
    startError_ = out + process_.readAllStandardError().toStdString();
}

SmtpPeer::~SmtpPeer() {
    // terminate asks the process to end and waits 5 s. kill follows only if it is still running
    // after that.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

// Sorting by name gives arrival order through the padded counter. A file that cannot be opened is
// skipped. A file that does not parse as JSON yields an empty object and so a ReceivedMail with
// default fields.
std::vector<ReceivedMail> SmtpPeer::Messages() const {
    std::vector<ReceivedMail> out;
    QDir dir(QString::fromStdString(folder_));
    for (const QString& name : dir.entryList({QStringLiteral("msg_*.json")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        ReceivedMail m;
        m.mailFrom = o.value("mail_from").toString().toStdString();
        for (const QJsonValue& v : o.value("rcpt_tos").toArray()) m.rcptTos.push_back(v.toString().toStdString());
        for (const QJsonValue& v : o.value("mail_options").toArray())
            m.mailOptions.push_back(v.toString().toStdString());
        // The script base64-encodes the bytes because JSON cannot hold raw bytes. Base64 text is
        // ASCII, so toLatin1 loses nothing.
        m.content = QByteArray::fromBase64(o.value("content").toString().toLatin1()).toStdString();
        m.encrypted = o.value("encrypted").toBool();
        m.hello = o.value("hello").toString().toStdString();
        out.push_back(std::move(m));
    }
    return out;
}

namespace {
// The script writes one byte per event, so the file size is the count. A missing file means no
// event yet and gives 0.
int MarksIn(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return int(f.size());
}
}  // namespace

int SmtpPeer::FailedLogins() const { return MarksIn(folder_ + "/failed_logins"); }

int SmtpPeer::AuthCommands() const { return MarksIn(folder_ + "/auth_commands"); }

}  // namespace testing_support
