/*
 * Moves pictures between the local picture folder and the back office. Downloads fetch the
 * pictures the database refers to one at a time; uploads stream a file as a multipart form and,
 * through enviarImagemOuGuardarLocal, fall back to a copy under a local name. Rows still holding a
 * local name are retried by enviarImagensLocaisPendentes, which writes the server's name into the
 * row. The callback forms do the work, and the overloads with reference parameters wait for them
 * in esperarLocal.
 */
#include "sync/WebSyncClient.h"

#include "app/EmFundo.h"
#include "app/Pastas.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sala/DbSala.h"
#include "http/EnderecoServidor.h"
#include "http/PedidoExterno.h"
#include "sala/DescargaImagens.h"
#include "sync/EsperarLocal.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QUuid>

namespace {

// A file name that cannot break the part header (quotes, line breaks).
QByteArray nomeParaCabecalho(const QString &nome)
{
    QString r;
    // For example a"b.jpg becomes a_b.jpg; other characters, accents included, go out as UTF-8.
    for (const QChar c : nome)
        r += (c == QLatin1Char('"') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            ? QLatin1Char('_')
            : c;
    return r.toUtf8();
}

} // namespace

// ---- download ----

void WebSyncClient::descarregarImagens(std::function<void(bool, const QString &, int)> fim)
{
    QString recusada = recusa(true);
    // The lock that a numbering rejection sets during an upload also stops picture downloads. It
    // is looked up just when recusa(true) had no objection.
    if (recusada.isEmpty() && m_db->configBool(QStringLiteral("sync_bloqueado"), false))
        recusada = I18n::t(QStringLiteral("gestao.sync_bloqueado_erro"));
    if (!recusada.isEmpty()) {
        adiar([fim, recusada] { fim(false, recusada, 0); });
        return;
    }
    // This object holds the list of names and the running tally, and is shared by the successive
    // steps until the last callback.
    auto descarga = std::make_shared<DescargaImagens>(db_pastaImagens(), m_db->imagensReferenciadas(), true);
    adiar([this, descarga, fim] { descarregarPasso(descarga, fim); });
}

// One picture after the other, each with its own time limit.
void WebSyncClient::descarregarPasso(std::shared_ptr<DescargaImagens> descarga,
                                     std::function<void(bool, const QString &, int)> fim)
{
    const QString nome = descarga->proximo();
    if (nome.isEmpty()) {
        // Stored before fim runs, because descarregarImagensQml reads the member as soon as the
        // blocking call returns.
        m_ultimaDescargaImagens = descarga->resultado();
        // Reaching the end of the list counts as success even if single pictures failed; what went
        // wrong is told by erro() alongside the true.
        fim(true, descarga->erro(), descarga->total());
        return;
    }
    // One path segment: "bolo #2.jpg" must not end at "#".
    pedir(QStringLiteral("GET"), QStringLiteral("/images/") + QString::fromLatin1(QUrl::toPercentEncoding(nome)),
          QByteArray(), m_limites.pedidoMs,
          [this, descarga, fim](const RespostaWeb &w) {
              // A successful reply with an empty body counts as a failed picture, so no empty
              // content is handed over as an image.
              if (w.ok && !w.corpo.isEmpty())
                  descarga->recebido(w.corpo);
              else
                  descarga->falhou(w.erro);
              // The next picture is asked for whether this one arrived or not, so one failure does
              // not end the run.
              descarregarPasso(descarga, fim);
          },
          m_limites.imagemMaxBytes);
}

bool WebSyncClient::descarregarImagens(QString &erro, int *total)
{
    // esperarLocal returns one value, so the three callback arguments are packed into this struct.
    struct Fim {
        bool ok = false;
        QString erro;
        int total = 0;
    };
    const Fim f = esperarLocal<Fim>(this, [this](std::function<void(const Fim &)> fim) {
        descarregarImagens([fim](bool ok, const QString &e, int n) { fim(Fim{ok, e, n}); });
    });
    erro = f.erro;
    if (total)
        *total = f.total;
    return f.ok;
}

QVariantMap WebSyncClient::descarregarImagensQml()
{
    QString erro;
    int total = 0;
    const bool ok = descarregarImagens(erro, &total);
    QVariantMap r = m_ultimaDescargaImagens;
    r.insert(QStringLiteral("ok"), ok);
    r.insert(QStringLiteral("total"), total);
    r.insert(QStringLiteral("erro"), erro);
    // Built after ok, total and erro are in the map, since resumoDescargaImagens receives that
    // same map.
    r.insert(QStringLiteral("resumo"), ok ? resumoDescargaImagens(r) : QString());
    return r;
}

// ---- upload ----

void WebSyncClient::enviarImagem(const QString &caminho, std::function<void(const ResultadoImagem &)> fim)
{
    ResultadoImagem r;
    // The checks run in order and each later one is skipped once erro is set, so the first reason
    // is the one reported and the file is not opened for a request that would be refused.
    r.erro = recusa(false);
    const QUrl url(m_config.servidorUrl + QStringLiteral("/api/sync/upload_imagem.php"), QUrl::TolerantMode);
    if (r.erro.isEmpty())
        r.erro = recusaPedido(url, m_config.apiKey);
    // On the heap because it is read after this function has returned. Until the form becomes its
    // parent, the early exit below has to delete it.
    auto *ficheiro = new QFile(caminho);
    if (r.erro.isEmpty() && !ficheiro->open(QIODevice::ReadOnly))
        r.erro = I18n::t(QStringLiteral("sync.erro_ficheiro_abrir"));
    if (!r.erro.isEmpty()) {
        delete ficheiro;
        adiar([fim, r] { fim(r); });
        return;
    }

    auto *formulario = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart parte;
    parte.setRawHeader("Content-Disposition", "form-data; name=\"imagem\"; filename=\""
                                                  + nomeParaCabecalho(QFileInfo(caminho).fileName()) + '"');
    parte.setRawHeader("Content-Type", QMimeDatabase().mimeTypeForFile(caminho).name().toLatin1());
    parte.setBodyDevice(ficheiro); // streamed from disk
    // setBodyDevice does not take ownership; as a child of the form, the file stays open while the
    // form exists and is closed and deleted with it.
    ficheiro->setParent(formulario);
    formulario->append(parte);

    // The multipart type with its boundary is the network layer's.
    PedidoExterno pedido = pedidoPara(QStringLiteral("POST"), url, m_config.apiKey, false);
    pedido.formulario = formulario;
    RegrasLeitura regras;
    // The inactivity limit bounds a stalled transfer, while the total limit also ends one that is
    // slow but still moving.
    regras.inatividadeMs = m_limites.envioImagemMs;
    regras.totalMs = m_limites.pedidoTetoMs;
    regras.maxBytes = m_limites.respostaMaxBytes;
    // Every failure names its cause and the address it was sent to.
    const QString endereco = urlSemCredenciais(url);
    acompanhar(std::move(pedido), regras, [this, caminho, fim, endereco](const RespostaWeb &w) {
        // A timeout or an oversized reply is reported without parsing. Other transfer errors go on
        // to the parser, because an error reply can still carry JSON with the server's own text.
        if (w.expirou || w.excedeu) {
            ResultadoImagem r;
            r.erro = w.expirou ? I18n::t(QStringLiteral("sync.erro_timeout_imagem"), {{QStringLiteral("detalhe"), w.erro}})
                               : w.erro;
            fim(r);
            return;
        }
        // A body that is not a JSON object parses to an empty object, which has no "ok" and so
        // ends in the failure branch below.
        EmFundo::lancar<QJsonObject>(
            this, [corpo = w.corpo] { return QJsonDocument::fromJson(corpo).object(); },
            [caminho, fim, endereco, transferenciaOk = w.ok, erroRede = w.erro](const QJsonObject &o) {
                ResultadoImagem r;
                // "ok" decides before the transfer's own state.
                if (!o.value(QStringLiteral("ok")).toBool(false)) {
                    // The server's text is preferred. Without it, a transfer that worked means an
                    // unusable reply, and one that did not is reported as a network error with its
                    // detail.
                    r.erro = o.value(QStringLiteral("erro")).isString() ? o.value(QStringLiteral("erro")).toString()
                        : transferenciaOk
                        ? I18n::t(QStringLiteral("sync.erro_resposta_invalida"), {{QStringLiteral("url"), endereco}})
                        : I18n::t(QStringLiteral("sync.erro_rede_imagem"),
                                  {{QStringLiteral("url"), endereco}, {QStringLiteral("detalhe"), erroRede}});
                    fim(r);
                    return;
                }
                const QString nome = o.value(QStringLiteral("ficheiro")).toString();
                if (nome.isEmpty()) {
                    r.erro = I18n::t(QStringLiteral("sync.erro_servidor_sem_nome_ficheiro"));
                    fim(r);
                    return;
                }
                // Picture names are plain names: the order screen and the
                // terminals could never show another.
                const QString pasta = db_pastaImagens();
                // The name comes from the reply and is about to become a path to write to, so it
                // has to pass this check first; an empty result means refused.
                const QString destino = db_caminhoImagemSeguro(pasta, nome);
                if (destino.isEmpty()) {
                    qWarning().noquote() << "Sync: nome de imagem do servidor recusado:" << nome;
                    r.erro = I18n::t(QStringLiteral("sync.erro_resposta_invalida"), {{QStringLiteral("url"), endereco}});
                    fim(r);
                    return;
                }
                criarPastaPrivada(pasta);
                // A file already there under this name is kept. A failed copy does not change the
                // outcome, since the server has the picture and its name is what the caller needs.
                if (!QFile::exists(destino) && QFile::copy(caminho, destino))
                    QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner);
                r.ok = true;
                r.nome = nome;
                fim(r);
            });
    });
}

bool WebSyncClient::enviarImagem(const QString &caminho, QString &nomeServidor, QString &erro)
{
    nomeServidor.clear();
    erro.clear();
    const ResultadoImagem r = esperarLocal<ResultadoImagem>(
        this, [this, caminho](auto fim) { enviarImagem(caminho, std::move(fim)); });
    // The name is filled in together with ok, so after a failure it comes back empty.
    nomeServidor = r.nome;
    erro = r.erro;
    return r.ok;
}

bool WebSyncClient::guardarImagemLocal(const QString &caminho, QString &nomeLocal, QString &erro)
{
    nomeLocal.clear();
    erro.clear();
    const QFileInfo origem(caminho);
    if (!origem.isFile() || !origem.isReadable()) {
        erro = I18n::t(QStringLiteral("sync.erro_ficheiro_abrir"));
        return false;
    }
    // suffix() is what follows the last dot: "bolo.final.png" gives "png", and a name without a
    // dot gets "jpg". The content is copied unchanged either way.
    const QString sufixo = origem.suffix().isEmpty() ? QStringLiteral("jpg") : origem.suffix();
    // The Id128 form is 32 hex digits without braces or hyphens, so the name looks like local_
    // plus those digits plus .png. A fresh UUID keeps two pictures with the same original name
    // apart.
    const QString nome = QStringLiteral("local_%1.%2")
                             .arg(QUuid::createUuid().toString(QUuid::Id128), sufixo);
    const QString pasta = db_pastaImagens();
    // The folder has to exist before the copy, because QFile::copy does not create it.
    criarPastaPrivada(pasta);
    const QString destino = db_caminhoImagemSeguro(pasta, nome);
    if (destino.isEmpty() || !QFile::copy(caminho, destino)) {
        erro = I18n::t(QStringLiteral("sync.erro_guardar_imagem_local"));
        return false;
    }
    QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner);
    nomeLocal = nome;
    return true;
}

// There are three outcomes. With ok and enviado the picture is on the server; with ok alone it was
// stored locally and erro says why the upload failed; without ok neither worked and erro is that
// of the local save.
void WebSyncClient::enviarImagemOuGuardarLocal(const QString &caminho,
                                               std::function<void(const ResultadoImagem &)> fim)
{
    // The lambda does not capture this, so guardarImagemLocal has to remain a static member that
    // uses no object state.
    enviarImagem(caminho, [caminho, fim](const ResultadoImagem &enviada) {
        if (enviada.ok) {
            ResultadoImagem r = enviada;
            r.enviado = true;
            fim(r);
            return;
        }
        ResultadoImagem r;
        r.ok = guardarImagemLocal(caminho, r.nome, r.erro);
        if (r.ok)
            r.erro = enviada.erro; // the notice: why it stays local
        fim(r);
    });
}

bool WebSyncClient::enviarImagemOuGuardarLocal(const QString &caminho, QString &nome, bool &enviado, QString &aviso)
{
    const ResultadoImagem r = esperarLocal<ResultadoImagem>(
        this, [this, caminho](auto fim) { enviarImagemOuGuardarLocal(caminho, std::move(fim)); });
    nome = r.nome;
    enviado = r.enviado;
    // A notice can come with a true return: the picture was kept locally and this is the reason
    // the upload failed.
    aviso = r.erro;
    return r.ok;
}

bool WebSyncClient::enviarImagemArtigo(const QString &caminho, QString &nome, bool &enviado, QString &aviso)
{
    return enviarImagemOuGuardarLocal(caminho, nome, enviado, aviso);
}

bool WebSyncClient::enviarImagemFamilia(const QString &caminho, QString &nome, bool &enviado, QString &aviso)
{
    return enviarImagemOuGuardarLocal(caminho, nome, enviado, aviso);
}

// ---- pictures chosen here while the back office was out of reach ----

struct WebSyncClient::Pendentes {
    std::function<void(const QString &)> fim;
    QList<QPair<int, QString>> artigos;
    QList<QPair<int, QString>> familias;
    // Position in both lists taken as one sequence, articles first and families after them.
    int indice = 0;
    QStringList falhas;
};

void WebSyncClient::enviarImagensLocaisPendentes(std::function<void(const QString &)> fim)
{
    auto p = std::make_shared<Pendentes>();
    p->fim = std::move(fim);
    // Without a database both lists stay empty, and the first step then ends with an empty text,
    // as when nothing is pending.
    if (m_db) {
        p->artigos = m_db->artigosImagemLocal();
        p->familias = m_db->familiasImagemLocal();
    }
    adiar([this, p] { pendentesPasso(p); });
}

void WebSyncClient::pendentesPasso(std::shared_ptr<Pendentes> p)
{
    const int nArtigos = p->artigos.size();
    while (p->indice < nArtigos + p->familias.size()) {
        const bool artigo = p->indice < nArtigos;
        // With 3 articles and 2 families, indices 0 to 2 read articles, 3 reads families.at(0),
        // and at 5 the loop ends. The pair holds the row's key and its stored picture name.
        const QPair<int, QString> linha = artigo ? p->artigos.at(p->indice) : p->familias.at(p->indice - nArtigos);
        // Advanced before the upload starts, so that the call from the callback takes the next row
        // instead of repeating this one after a failure.
        ++p->indice;
        const QString caminho = db_caminhoImagemSeguro(db_pastaImagens(), linha.second);
        if (caminho.isEmpty()) {
            p->falhas << linha.second;
            continue;
        }
        if (!QFile::exists(caminho))
            continue; // its file is gone: nothing to send, the row keeps its name
        enviarImagem(caminho, [this, p, artigo, linha](const ResultadoImagem &r) {
            // The row takes the server's name only after a successful upload that returned one;
            // until then it keeps the local name and can be found again.
            if (r.ok && !r.nome.isEmpty() && m_db) {
                const bool gravada = artigo ? m_db->artigoDefinirImagem(linha.first, r.nome)
                                            : m_db->familiaDefinirImagem(linha.first, r.nome);
                Q_UNUSED(gravada); // a failed write keeps the local name: it goes again next time
            } else {
                p->falhas << linha.second;
            }
            pendentesPasso(p);
        });
        // Leaves the loop while the upload runs; its callback calls pendentesPasso again, so
        // pictures go out one at a time.
        return;
    }
    p->fim(p->falhas.isEmpty()
               ? QString()
               : I18n::t(QStringLiteral("sync.erro_imagens_locais_pendentes"),
                         {{QStringLiteral("n"), p->falhas.size()},
                          {QStringLiteral("lista"), p->falhas.join(QStringLiteral(", "))}}));
}

bool WebSyncClient::enviarImagensLocaisPendentes(QString &erro)
{
    // Failures are told through erro alone: the return value is true even when some pictures could
    // not be sent, and an empty erro means no row was listed as failed.
    erro = esperarLocal<QString>(this, [this](auto fim) { enviarImagensLocaisPendentes(std::move(fim)); });
    return true;
}
