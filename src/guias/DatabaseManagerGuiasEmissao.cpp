/*
 * Checks and issues new transport documents, with their lines and stock movements. prepararGuia
 * turns the request into a GuiaPreparada without writing anything; verificarGuia stops there,
 * while emitirGuia goes on to number, insert and commit the document. The order matters: the
 * series must have its code before EmissorDocumento reads the clock and opens its transaction,
 * document, lines, stock and audit are written before confirmar, and the report to the Tax
 * Authority follows the commit. A failure before confirmar returns with erro set, whereas a failed
 * report leaves an issued document.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "at/ATSeriesWebService.h"
#include "at/CredenciaisAT.h"
#include "db/ErroSql.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/EmissorDocumento.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ModuloFiscal.h"
#include "db/TextoSemControlo.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"
#include "stock/MovimentoStock.h"
#include "stock/StockTextos.h"
#include "db/DbUid.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

QString limitarTexto(const QString &texto, int n)
{
    // simplified runs first, so line breaks and tabs turn into single blanks before control
    // characters are dealt with. A line break between "Rua A" and "12" thus gives "Rua A 12", and
    // the cut counts the final characters.
    return textoSemControlo(texto.simplified()).left(n);
}

bool nifValido(const QString &nif)
{
    // Only the digits are judged, so blanks or letters typed around them do not matter. A leading
    // zero is refused on top of the general check.
    const QString d = soDigitos(nif);
    return !d.startsWith(QLatin1Char('0')) && nifPortuguesValido(d);
}

void resolverLocalGuia(const QList<ArmazemRede> &armazens, const LocalGuia &pedido, LocalGuia &resolvido,
                       bool &desta)
{
    // The typed address wins over the warehouse's. desta tells the caller whether the warehouse
    // belongs to this shop, and stays true when no warehouse is given.
    resolvido = pedido;
    resolvido.morada = limitarTexto(pedido.morada, 200);
    resolvido.cp = limitarTexto(pedido.cp, 20);
    resolvido.localidade = limitarTexto(pedido.localidade, 80);
    desta = true;
    // Without a warehouse there is no fallback: an address left empty stays empty, and
    // prepararGuia refuses it.
    if (pedido.armazem_id <= 0)
        return;
    for (const ArmazemRede &a : armazens) {
        if (a.id != pedido.armazem_id)
            continue;
        desta = a.desta_loja;
        // The three parts are replaced together, and only when the street is empty, so a typed
        // street is never paired with the warehouse's postal code.
        if (resolvido.morada.isEmpty()) {
            resolvido.morada = textoSemControlo(a.morada);
            resolvido.cp = textoSemControlo(a.cp);
            resolvido.localidade = textoSemControlo(a.localidade);
        }
        break;
    }
    // A warehouse of this shop without an address takes the shop's own. For another shop's
    // warehouse that address would be wrong, so it stays empty.
    if (resolvido.morada.isEmpty() && desta) {
        resolvido.morada = textoSemControlo(AppFiscal::dadoLoja(QStringLiteral("morada")));
        resolvido.cp = textoSemControlo(AppFiscal::dadoLoja(QStringLiteral("cp")));
        resolvido.localidade = textoSemControlo(AppFiscal::dadoLoja(QStringLiteral("localidade")));
    }
}

QVariant valorColuna(const QSqlQuery &q, const char *coluna)
{
    // A column the table does not have gives an invalid QVariant, which reads as an empty text or
    // 0. This lets the SELECT * on articles cope with a missing column.
    const int i = q.record().indexOf(QLatin1String(coluna));
    return i < 0 ? QVariant() : q.value(i);
}

namespace {

// A text column's value: an absent text is stored empty, never NULL.
QVariant texto(const QString &s)
{
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

QVariant nuloAbaixoDe1(int v)
{
    // An id of 0 or less means none here, and is stored as a typed NULL instead of pointing at row
    // 0.
    return v < 1 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(v);
}

QVariant textoOuNulo(const QString &s)
{
    // The opposite of texto: an empty text becomes NULL. It serves the optional columns obs,
    // guia_origem_uid and artigo_uid.
    return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

} // namespace

// The series registered on the spot (before the document's clock reading and
// transaction): the code stored, or the refusal in erro.
static bool registarSerieGuia(DatabaseManager &db, int tipoDoc, const QString &docType, const QString &serie,
                              int posto, QString &erro)
{
    const QVariantMap vars{{QStringLiteral("doc_type"), docType}, {QStringLiteral("serie"), serie}};
    CredenciaisAT cred;
    QString erroCred;
    // The detailed reason in erroCred is dropped. The user is told that the series is not
    // registered, which is what stops the document.
    if (!db.credenciaisAtGuias(cred, erroCred)) {
        erro = I18n::t(QStringLiteral("fis.serie_nao_registada_erro"), vars);
        return false;
    }
    qint64 primeiro = 1;
    {
        // The first number declared is one above the highest stored for this series, type and
        // station: 42 after 41, or 1 when there is none. The inner block ends the query before the
        // web request, so no statement stays open during the wait.
        QSqlQuery q(db.ligacao());
        if (q.prepare(QStringLiteral(
                "SELECT COALESCE(MAX(numero),0)+1 FROM guias WHERE doc_serie = ? AND tipo_doc = ? AND posto = ?"))) {
            q.addBindValue(serie);
            q.addBindValue(tipoDoc);
            q.addBindValue(posto);
            if (q.exec() && q.next())
                primeiro = q.value(0).toLongLong();
        }
    }
    ATSeriesWebService ws;
    const ResultadoSerieAT reg = ws.registarSerie(cred, serie, QStringLiteral("N"), QStringLiteral("MG"), docType,
                                                  primeiro, Relogio::hoje().toString(Qt::ISODate),
                                                  ATSeriesWebService::numCertificadoSoftware(), QStringLiteral("PI"));
    // An accepted registration without a code counts as none, because the document needs the code
    // itself.
    QString codigo = reg.ok ? reg.codValidacao.trimmed() : QString();
    if (codigo.isEmpty()) {
        // Already registered (by another install, or a reply that was lost):
        // the active series the Tax Authority holds.
        FiltroSeriesAT filtro;
        filtro.serie = serie;
        filtro.classeDoc = QStringLiteral("MG");
        filtro.tipoDoc = docType;
        const ResultadoSerieAT cons = ws.consultarSeries(cred, filtro);
        for (const InfoSerie &s : cons.series) {
            // The first active series with a non-blank code is taken. An inactive series or one
            // without a code is passed over.
            if (s.estado == QLatin1String("A") && !s.codValidacaoSerie.trimmed().isEmpty()) {
                codigo = s.codValidacaoSerie.trimmed();
                break;
            }
        }
    }
    // The message shown is the one from the registration attempt. The lookup that followed adds
    // nothing to it.
    if (codigo.isEmpty()) {
        qWarning().noquote() << "Guia: série" << docType << serie << "não registada na AT —" << reg.erro;
        erro = I18n::t(QStringLiteral("guia.erro_serie_at"), {{QStringLiteral("msg"), reg.erro}});
        return false;
    }
    QSqlQuery u(db.ligacao());
    // An UPDATE creates no row, and one that matches nothing does not fail. True from this
    // function therefore means that a code was obtained, not that it was stored.
    if (u.prepare(QStringLiteral(
            "UPDATE series_at SET cod_validacao = ? WHERE tipo_doc = ? AND doc_serie = ? AND posto = ?"))) {
        u.addBindValue(codigo);
        u.addBindValue(tipoDoc);
        u.addBindValue(serie);
        u.addBindValue(posto);
        // A code that was not stored is refused by the series check that follows.
        if (!u.exec())
            qWarning().noquote() << "Guia: código da série não guardado —" << textoErroSql(u);
    }
    return true;
}

namespace {

// A new transport document after its checks: the texts cleaned, the places
// resolved, the lines read again from their articles.
struct GuiaPreparada {
    QString tipo;
    // Holds 6 for GT and 7 for GA, the numeric twin of tipo.
    int tipoDoc = 0;
    bool pt = true;
    QString destNif, destNome, destMorada, destCp, destLocalidade;
    // Both as resolverLocalGuia leaves them, except that a global document has its unloading
    // address overwritten afterwards.
    LocalGuia carga, descarga;
    QString matricula;
    // Valid once the checks have passed, since a request without a start gets the current time.
    QDateTime inicio;
    // Quantities are already rounded for stock and above zero.
    QList<GuiaLinha> linhas;
    // At most one of these two flags is true, and then only when some line moves stock and there
    // is an unloading warehouse. With both false, stock at most leaves the loading warehouse.
    bool entrada = false;        // the stock enters the unloading warehouse of this shop
    bool destinoCentral = false; // the unloading warehouse belongs to another shop
};

// The recipient of a document that is not a van's global one: the customer
// typed, or the company itself. False when the customer has no name.
bool destinatarioGuia(const NovaGuia &p, const QString &modulo, GuiaPreparada &g)
{
    // A NIF or NUIT is its digits; a VAT number elsewhere keeps its letters.
    const auto nifDoModulo = [&modulo](const QString &nif) {
        return nifClienteSoDigitos(modulo) ? soDigitos(nif) : nifClienteNormalizado(textoSemControlo(nif), modulo);
    };
    // No address is set here for the company itself. prepararGuia fills it from the unloading
    // place.
    if (p.destProprio) {
        g.destNif = nifDoModulo(AppFiscal::dadoLoja(QStringLiteral("nif")));
        g.destNome = textoSemControlo(AppFiscal::dadoLoja(QStringLiteral("nome_fiscal")));
        if (g.destNome.isEmpty())
            g.destNome = textoSemControlo(AppFiscal::dadoLoja(QStringLiteral("nome")));
        return true;
    }
    g.destNif = nifDoModulo(p.dest_nif);
    g.destNome = limitarTexto(p.dest_nome, 100);
    g.destMorada = limitarTexto(p.dest_morada, 200);
    g.destCp = limitarTexto(p.dest_cp, 20);
    g.destLocalidade = limitarTexto(p.dest_localidade, 80);
    return !g.destNome.isEmpty();
}

// Every check of a new transport document that can refuse it without writing
// or asking the Tax Authority, in the order the issue runs them; g receives the
// document as it will be stored. Empty when it may be issued.
QString prepararGuia(DatabaseManager &db, const NovaGuia &p, int operador_id, GuiaPreparada &g)
{
    auto recusar = [](const char *chave, const QVariantMap &vars = QVariantMap()) {
        return I18n::t(QLatin1String(chave), vars);
    };

    // The checks run one after another and the first refusal ends them, so the user sees one
    // reason at a time, already translated.
    if (db.modoTerminal())
        return recusar("guia.erro_terminal");
    if (!db.operadorPodePermissao(operador_id, QStringLiteral("misc_guias")))
        return recusar("guia.erro_sem_permissao");
    // The type is normalised before it is compared, so " gt " is accepted and stored as GT.
    const QString tipo = g.tipo = p.tipo.trimmed().toUpper();
    if (tipo != QLatin1String("GT") && tipo != QLatin1String("GA"))
        return recusar("guia.erro_tipo");
    g.tipoDoc = tipo == QLatin1String("GT") ? 6 : 7;
    // The same rule as every issued document: an unknown module stays Portuguese.
    const QString modulo = db.moduloFiscal();
    // Controls the NIF check here, and the series registration and the report in emitirGuia.
    const bool pt = g.pt = modulo == QLatin1String("PT");

    // Recipient.
    const QList<ArmazemRede> armazens = db.armazensRede();
    ArmazemRede viatura;
    // A global document is a GT unloaded into a vehicle, which here is a warehouse that has a
    // plate. The vehicle found supplies the plate and the place name further down, and the
    // recipient is a fixed text with no NIF.
    if (p.global) {
        if (tipo != QLatin1String("GT"))
            return recusar("guia.erro_global_tipo");
        bool achada = false;
        for (const ArmazemRede &a : armazens) {
            if (a.id == p.descarga.armazem_id && !a.matricula.isEmpty()) {
                viatura = a;
                achada = true;
                break;
            }
        }
        if (!achada)
            return recusar("guia.erro_global_viatura");
        g.destNome = I18n::t(QStringLiteral("guia.global_dest_nome"));
    } else if (!destinatarioGuia(p, modulo, g)) {
        return recusar("guia.erro_dest");
    }
    // An empty NIF is accepted, and the report then sends the generic number. The check is for
    // Portuguese numbers, so other modules skip it.
    if (pt && !g.destNif.isEmpty() && !nifValido(g.destNif))
        return recusar("guia.erro_nif");

    // Places.
    LocalGuia &carga = g.carga, &descarga = g.descarga;
    bool cargaDesta = true, descargaDesta = true;
    resolverLocalGuia(armazens, p.carga, carga, cargaDesta);
    resolverLocalGuia(armazens, p.descarga, descarga, descargaDesta);
    // This has to follow resolverLocalGuia, which copies the whole requested place and would undo
    // it. Only the address is replaced: armazem_id stays, so the stock still enters the vehicle's
    // warehouse.
    if (p.global) {
        descarga.morada = I18n::t(QStringLiteral("guia.global_descarga"));
        descarga.cp.clear();
        descarga.localidade = textoSemControlo(viatura.nome.isEmpty() ? viatura.matricula : viatura.nome);
    }
    // Street and locality are required at both ends, while the postal code may be missing.
    if (carga.morada.isEmpty() || carga.localidade.isEmpty())
        return recusar("guia.erro_carga");
    if (descarga.morada.isEmpty() || descarga.localidade.isEmpty())
        return recusar("guia.erro_descarga");
    // The goods must leave from this shop. The rule holds even when no line moves stock.
    if (carga.armazem_id > 0 && !cargaDesta)
        return recusar("guia.erro_carga_outra_loja");
    // Placed after the unloading check, so the address copied is known to have a street and a
    // locality. A global document keeps an empty recipient address.
    if (!p.global && g.destMorada.isEmpty()) {
        g.destMorada = descarga.morada;
        g.destCp = descarga.cp;
        g.destLocalidade = descarga.localidade;
    }

    // Plate and start of transport.
    QString &matricula = g.matricula;
    // A typed plate wins, also on a global document; the vehicle's own is used when none was
    // typed.
    matricula = p.matricula;
    if (p.global && matricula.trimmed().isEmpty())
        matricula = viatura.matricula;
    static const QRegularExpression branco(QStringLiteral("\\s"));
    // Upper case without blanks gives one spelling for each plate: "aa-12 bb" becomes "AA-12BB".
    matricula = textoSemControlo(matricula.toUpper().remove(branco)).left(20);
    const QDateTime agora = Relogio::agora();
    g.inicio = p.inicio.isValid() ? p.inicio : agora;
    // A start up to 15 minutes old is tolerated, to allow for the time spent filling in the form.
    // At 10:00:00, 09:45:00 passes and 09:44:59 is refused. A future start has no limit here.
    if (g.inicio < agora.addSecs(-900))
        return recusar("guia.erro_inicio_passado");

    // Lines, read again from their articles.
    if (p.linhas.size() > 300)
        return recusar("guia.erro_linhas");
    QList<GuiaLinha> &linhas = g.linhas;
    {
        QString erro;
        // One prepared statement serves all the lines. Each path after exec calls finish, so no
        // open result is left behind, neither for the next line nor on a refusal.
        QSqlQuery *q = db.consultaPreparada(QStringLiteral("SELECT * FROM artigos WHERE id = ?"), erro);
        for (const GuiaLinha &pedida : p.linhas) {
            // A line without an article is skipped, not refused, although it has already counted
            // towards the limit of 300. If all are skipped, the empty list is refused after the
            // loop.
            if (pedida.artigo_id <= 0)
                continue;
            if (!q)
                return recusar("erro.artigo_nao_encontrado");
            q->bindValue(0, pedida.artigo_id);
            if (!q->exec() || !q->next()) {
                q->finish();
                return recusar("erro.artigo_nao_encontrado");
            }
            // Read before the quantity is tested, so the refusal can name the article.
            const QString designacao = valorColuna(*q, "designacao").toString();
            // The test below negates the accepted range, so a NaN is refused too, as it fails
            // every comparison. With three decimals 0.0004 becomes 0, which is why the rounded
            // value is tested as well.
            const double qtd = pedida.quantidade;
            const double qtdGuardada = arredondarQtdStock(qtd);
            // Also refused: a quantity that the three decimals would store as 0.
            if (!(qtd > 0.0 && qtd <= 999999.0) || !(qtdGuardada > 0.0)) {
                q->finish();
                return recusar("guia.erro_qtd", {{QStringLiteral("artigo"), designacao}});
            }
            // Only the article id, the quantity and the GA identifiers come from the request. The
            // rest is taken from the article's row, so an outdated text in the form does not reach
            // the document.
            GuiaLinha l;
            l.artigo_id = pedida.artigo_id;
            l.artigo_uid = valorColuna(*q, "uid").toString();
            l.codigo = textoSemControlo(valorColuna(*q, "codigo").toString());
            l.descricao = textoSemControlo(designacao).left(200);
            l.quantidade = qtdGuardada;
            l.unidade = textoSemControlo(valorColuna(*q, "unidades").toString().trimmed()).left(10);
            if (l.unidade.isEmpty())
                l.unidade = QStringLiteral("un");
            l.num_inventario.clear();
            l.num_serie.clear();
            // Inventory and serial numbers belong to the movement of own assets. On a GT they are
            // dropped even if the request has them.
            if (tipo == QLatin1String("GA")) {
                l.num_inventario = limitarTexto(pedida.num_inventario, 40);
                l.num_serie = limitarTexto(pedida.num_serie, 60);
            }
            l.baixa_stock = valorColuna(*q, "baixa_stock").toInt() == 1;
            q->finish();
            linhas << l;
        }
    }
    if (linhas.isEmpty())
        return recusar("guia.erro_linhas");

    // Stock rules.
    const bool moveStock = std::any_of(linhas.cbegin(), linhas.cend(), [](const GuiaLinha &l) { return l.baixa_stock; });
    if (moveStock) {
        if (carga.armazem_id <= 0)
            return recusar("guia.erro_stock_carga");
        // Goods that stay with the company must arrive in some warehouse, or their stock would
        // vanish. Goods for a customer may simply leave.
        if (p.destProprio && descarga.armazem_id <= 0)
            return recusar("guia.erro_stock_armazens");
        if (descarga.armazem_id > 0) {
            // Leaving and entering the same warehouse would cancel out.
            if (carga.armazem_id == descarga.armazem_id)
                return recusar("guia.erro_stock_mesmo");
            // Unloading in a warehouse of this shop sets entrada, and the stock enters it at
            // issue. For another shop's warehouse only the exit is moved here, and destinoCentral
            // is stored with the document as stock_destino_central.
            g.entrada = descargaDesta;
            g.destinoCentral = !descargaDesta;
        }
    }
    return QString();
}

} // namespace

QString DatabaseManager::verificarGuia(const NovaGuia &pedido, int operador_id)
{
    // The prepared document is discarded and only the refusal matters. An empty answer does not
    // promise an issue, because the series, the numbering and the stock movements are tried only
    // in emitirGuia.
    GuiaPreparada g;
    return prepararGuia(*this, pedido, operador_id, g);
}

ResultadoEmissaoGuia DatabaseManager::emitirGuia(const NovaGuia &p, int operador_id)
{
    ResultadoEmissaoGuia r;
    GuiaPreparada g;
    // The checks are run again even after verificarGuia, since articles, warehouses or the clock
    // may have changed in between.
    r.erro = prepararGuia(*this, p, operador_id, g);
    if (!r.erro.isEmpty())
        return r;
    const QString &tipo = g.tipo;
    const int tipoDoc = g.tipoDoc;
    const bool pt = g.pt;
    const LocalGuia &carga = g.carga;
    const LocalGuia &descarga = g.descarga;
    const QList<GuiaLinha> &linhas = g.linhas;

    // Series: registered on the spot when the Tax Authority has not given it a code.
    const int posto = postoAtual();
    const QString serie = serieAtual(posto);
    garantirTabelaSeriesAt();
    const QString codigo = codigoValidacaoSerie(tipoDoc, tipo, serie, posto);
    // Demo mode and other fiscal modules need no code. The web request is made before the
    // transaction starts, so a slow answer does not hold it open.
    if (pt && !modoDemo() && !codigoValidacaoValido(codigo)) {
        QString erro;
        if (!registarSerieGuia(*this, tipoDoc, tipo, serie, posto, erro)) {
            r.erro = erro;
            return r;
        }
    }

    {
        // From here one clock reading gives the document's date and time.
        EmissorDocumento e(*this, TipoEmissao{QStringLiteral("guias"), tipoDoc, tipo, true,
                                              QStringLiteral("Falha a obter o ID da guia.")});
        QString erro;
        // Logs the reason, puts it in the result and returns it. Each use leaves the block before
        // confirmar is reached.
        auto falhar = [&](const QString &texto) {
            qWarning().noquote() << "Guia:" << tipo << "não emitida —" << texto;
            r.erro = texto;
            return r;
        };
        // The steps depend on this order: verificar, iniciar, numerar, the inserts, confirmar.
        // Series, number and signature are read from e only after numerar.
        if (!e.verificar(erro)) {
            r.erro = erro;
            return r;
        }
        if (!e.iniciar(erro))
            return falhar(erro);
        // The document carries no value, so the total given here agrees with the 0 written to
        // tot_valor.
        if (!e.numerar(0.0, erro))
            return falhar(erro);
        const AssinaturaDocumento &a = e.assinatura();
        const QString uid = db_novoUid();
        // Values are matched to the question marks by position. The state 'N', the three
        // countries, tot_valor, 'nao_comunicada' and the sync mark are constants in the SQL and
        // take no value, so a new column means changing the names, the marks and the list
        // together.
        if (!e.inserirDocumento(
                QStringLiteral(
                    "INSERT INTO guias (uid, posto, tipo_doc, doc_type, doc_serie, numero, atcud, key_bin, key_chrs, "
                    "key_version, nr_cert, d_doc, h_doc, estado, dest_nif, dest_nome, dest_morada, dest_cp, "
                    "dest_localidade, dest_pais, carga_armazem_id, carga_morada, carga_cp, carga_localidade, "
                    "carga_pais, descarga_armazem_id, descarga_morada, descarga_cp, descarga_localidade, "
                    "descarga_pais, inicio_transporte, matricula, tot_valor, stock_destino_central, obs, "
                    "guia_origem_uid, at_estado, num_operador, doc_global, sync_pendente) VALUES "
                    "(?,?,?,?,?,?,?, ?,?,?,?,?,?,'N', ?,?,?,?,?,'PT', ?,?,?,?,'PT', ?,?,?,?,'PT', ?,?,0,?,?,?, "
                    "'nao_comunicada',?,?,1)"),
                {uid, e.posto(), tipoDoc, tipo, e.serie(), e.numero(), texto(e.atcud()), a.key_bin,
                 texto(a.key_chrs), a.key_version, a.nr_cert, e.dataDoc(), e.horaDoc(), texto(g.destNif),
                 texto(g.destNome), texto(g.destMorada), texto(g.destCp), texto(g.destLocalidade),
                 nuloAbaixoDe1(carga.armazem_id), texto(carga.morada), texto(carga.cp), texto(carga.localidade),
                 nuloAbaixoDe1(descarga.armazem_id), texto(descarga.morada), texto(descarga.cp),
                 texto(descarga.localidade), g.inicio.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 texto(g.matricula), g.destinoCentral ? 1 : 0, textoOuNulo(limitarTexto(p.obs, 500)),
                 textoOuNulo(p.guia_origem_uid), nuloAbaixoDe1(operador_id), p.global ? 1 : 0},
                erro))
            return falhar(erro);
        const qint64 id = e.id();

        const QString sqlLinha = QStringLiteral(
            "INSERT INTO guia_linhas (guia_id, linha, artigo_id, artigo_uid, codigo, descricao, quantidade, unidade, "
            "preco_unit, num_inventario, num_serie) VALUES (?,?,?,?,?,?,?,?,0,?,?)");
        // Line numbers are stored from 1, in the order of the request without the skipped lines.
        for (int i = 0; i < linhas.size(); ++i) {
            const GuiaLinha &l = linhas.at(i);
            if (!e.executar(sqlLinha,
                            {id, i + 1, l.artigo_id, textoOuNulo(l.artigo_uid), texto(l.codigo), texto(l.descricao),
                             l.quantidade, texto(l.unidade), texto(l.num_inventario), texto(l.num_serie)},
                            erro))
                return falhar(erro);
        }

        const QString ref = QStringLiteral("%1 %2/%3").arg(tipo, e.serie()).arg(e.numero());
        // The exit note names the destination warehouse or, without one, the recipient. The
        // reference in front has the form type, series, slash, number, as in "GT A/12".
        const QString notaSaida = descarga.armazem_id > 0
            ? QStringLiteral("%1 \u2192 armaz\u00E9m %2").arg(ref).arg(descarga.armazem_id)
            : QStringLiteral("%1 \u2192 %2").arg(ref, g.destNome);
        const QString notaEntrada = QStringLiteral("%1 \u2190 armaz\u00E9m %2").arg(ref).arg(carga.armazem_id);
        // One movement object: its statements are prepared once for all lines.
        MovimentoStock movimento(m_db);
        // Five units from warehouse 1 to warehouse 2 give -5 in the first and +5 in the second;
        // the entry is made only when entrada is set. A text returned by mover is a refusal, and
        // it ends the whole issue, not just that line.
        for (const GuiaLinha &l : linhas) {
            if (!l.baixa_stock)
                continue;
            QString falha = movimento.mover(l.artigo_id, carga.armazem_id, -l.quantidade,
                                            QStringLiteral("transferencia"), id, tipo, e.serie(), e.numero(),
                                            operador_id, notaSaida);
            if (falha.isEmpty() && g.entrada)
                falha = movimento.mover(l.artigo_id, descarga.armazem_id, l.quantidade,
                                        QStringLiteral("transferencia"), id, tipo, e.serie(), e.numero(),
                                        operador_id, notaEntrada);
            if (!falha.isEmpty())
                return falhar(falha);
        }

        // The audit line goes with the document it records.
        auditoriaGravarQml(QStringLiteral("guia_emitir"), operador_id, QStringLiteral("guias"), int(id), QString(),
                           ref, QStringLiteral("%1 \u2014 %2 linha(s)").arg(ref).arg(linhas.size()));
        if (!e.confirmar(erro))
            return falhar(erro);
        // Filled only after the commit, so ok, id and ref always refer to a stored document.
        r.ok = true;
        r.id = id;
        r.ref = ref;
    }

    // Reported after the commit: a refusal leaves the document to be sent again.
    if (pt && !modoDemo() && comunicacaoAtGuiasConfigurada()) {
        // From here ok stays true whatever the service answers. The outcome of the report is kept
        // apart in atOk and atMsg.
        r.atTentada = true;
        r.atOk = comunicarGuiaAt(r.id, QStringLiteral("N"), r.atMsg);
        // comunicarGuiaAt writes the code to the row and hands back only a message, so the
        // document is loaded again to obtain it.
        Guia g;
        if (carregarGuia(r.id, g))
            r.atCodigo = g.at_codigo;
    }
    return r;
}
