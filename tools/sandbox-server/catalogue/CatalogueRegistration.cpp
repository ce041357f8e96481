// Plugs the catalogue into the stand-in server: every catalogue and playback
// method, and the file routes with the file misbehaviour switches.
#include "CatalogueService.h"
#include "CoreMethods.h"
#include "SandboxRegistry.h"
#include "SandboxServer.h"

#include <QJsonObject>

namespace {

CatalogueCaller callerOf(const SandboxCall& call, SandboxServer& server)
{
    const QString token = call.token();
    if (token.isEmpty())
        return CatalogueCaller();
    if (const auto member = server.accountForToken(token))
        return CatalogueCaller{member->value(QStringLiteral("user_id")).toString(), false};
    if (token == SandboxDemo::kToken)
        return CatalogueCaller{SandboxDemo::member().value(QStringLiteral("user_id")).toString(), false};
    return CatalogueCaller{QString(), true};
}

QVariantMap answer(const SandboxCall& call, SandboxServer& server)
{
    // "wenlo.getAudioList.sameage-play": the routing name tells the list.
    const QString name = call.xmlMethod.startsWith(call.method + QLatin1Char('.')) ? call.xmlMethod : call.method;
    QVariantMap result = CatalogueService::instance()
                             .methods()
                             .call(name, QJsonObject::fromVariantMap(call.params), server.baseUrl(), callerOf(call, server))
                             .toVariantMap();
    // The push list of this run (POST /_sandbox/push_msg).
    const QVariant pushes = server.value(QStringLiteral("preload.push_msg"));
    if (call.method == QLatin1String("wenlo.preload") && pushes.isValid())
        result.insert(QStringLiteral("push_msg"), pushes);
    return result;
}

FileFaults faultsOf(const Misbehaviour& how)
{
    FileFaults f;
    f.status = how.httpStatus;
    f.bytesPerSecond = how.bytesPerSecond;
    f.stallAfter = how.stallAfterBytes;
    f.dropAfter = how.dropConnection ? 0 : how.dropAfterBytes;
    f.closeAt = how.closeAtByte;
    return f;
}

// A file's misbehaviour is set under its path ("/files/audio/1001.mp3"), its
// folder ("/files/audio", "/files/covers", "/files/lyrics") or "files".
void addFileRoutes(httplib::Server& http, SandboxServer& server)
{
    CatalogueService::instance().files().install(
        http,
        [&server](const std::string& path) {
            const std::optional<Misbehaviour> how = server.takeFileMisbehaviour(QString::fromStdString(path));
            if (!how)
                return FileFaults();
            server.waitBeforeAnswering(*how);
            return faultsOf(*how);
        },
        [&server] { return server.isStopping(); },
        [&server](const std::string& path, const std::string& range) {
            server.recordFileRequest({QString::fromStdString(path), QString::fromStdString(range)});
        });
}

const bool registered = [] {
    // The status counts are completed by the messages' handler, which
    // answers with the catalogue's fields and its own unread counts.
    for (const QString& name : CatalogueMethods::methodNames())
        SandboxRegistry::addMethod(name, answer,
                                   name == QLatin1String("qiv.checkNewCount") ? SandboxRegistry::Priority::Fallback
                                                                              : SandboxRegistry::Priority::Normal);
    SandboxRegistry::addRoutes(addFileRoutes);
    return true;
}();

} // namespace
