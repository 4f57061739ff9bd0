#include "db/DatabaseManager.h"

#include "app/EmFundo.h"
#include "catalogo/ColunasArtigo.h"
#include "db/ErroSql.h"
#include "db/EscritaPropria.h"
#include "db/TransacaoBd.h"
#include "devices/DestinoImpressao.h"
#include "fiscal/AppFiscal.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "operadores/RegrasPin.h"
#include "operadores/RegrasUtilizador.h"
#include "http/CabecalhoSeguro.h"
#include "stock/FornecedoresCatalogo.h"
#include "sync/PlanoCatalogo.h"
#include "sync/ValoresCatalogo.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSqlQuery>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace {

using T = TipoColunaCatalogo;

// One block of rows matched by uid first.
struct BlocoUid {
    QString tabela;
    QList<ColunaCatalogo> colunas;
    QString outro;       // "outra família", for the warning of a skipped row
    bool temApagado = false;
};

const QList<BlocoUid> &blocosUidIniciais()
{
    static const QList<BlocoUid> b = {
        {QStringLiteral("familias"),
         {{"id", T::Id}, {"uid", T::Texto}, {"nome", T::Texto}, {"cor_hex", T::Texto}, {"img", T::Texto},
          {"ativo", T::Inteiro}, {"familia_pai", T::Ref}},
         QStringLiteral("outra família"), false},
        {QStringLiteral("comentarios"), {{"id", T::Id}, {"uid", T::Texto}, {"descricao", T::Texto}},
         QStringLiteral("outro comentário"), false},
        {QStringLiteral("artigo_barcodes"),
         {{"id", T::Id}, {"uid", T::Texto}, {"artigo_uid", T::Texto}, {"codigo", T::Texto},
          {"quantidade", T::Quantidade}, {"preco_override", T::Valor}},
         QStringLiteral("outro código"), true},
        {QStringLiteral("artigos"), colunasCatalogoArtigo(),
         QStringLiteral("outro artigo"), false},
    };
    return b;
}

const QList<BlocoUid> &blocosUidDispositivos()
{
    static const QList<BlocoUid> b = {
        {QStringLiteral("seccoes"),
         {{"id", T::Id}, {"uid", T::Texto}, {"nome", T::Texto}, {"impressora_id", T::Ref}, {"ordem", T::Inteiro},
          {"ativo", T::Inteiro}, {"modo_envio", T::Texto}},
         QStringLiteral("outra secção"), false},
        {QStringLiteral("impressoras"),
         {{"id", T::Id}, {"uid", T::Texto}, {"nome", T::Texto}, {"tipo", T::Texto}, {"destino", T::Texto},
          {"ordem", T::Inteiro}, {"ativo", T::Inteiro}},
         QStringLiteral("outra impressora"), false},
        {QStringLiteral("balancas"),
         {{"id", T::Id}, {"uid", T::Texto}, {"nome", T::Texto}, {"tipo", T::Texto}, {"destino", T::Texto},
          {"protocolo", T::Texto}, {"modelo", T::Texto}, {"ordem", T::Inteiro}, {"ativo", T::Inteiro}},
         QStringLiteral("outra balança"), false},
    };
    return b;
}

const BlocoUid &blocoUtilizadores()
{
    static const BlocoUid b = {QStringLiteral("utilizadores"),
                               {{"id", T::Id},
                                {"uid", T::Texto},
                                {"nome", T::Texto},
                                {"email", T::Texto},
                                {"pin_code", T::Texto},
                                {"usa_pos", T::Inteiro},
                                {"ativo", T::Inteiro},
                                {"gestor_pos", T::Inteiro},
                                {"super_user", T::Inteiro},
                                {"idioma", T::Texto},
                                {"papel", T::Texto},
                                {"zonas_acesso", T::Texto},
                                {"pin_alterar", T::Inteiro}},
                               QStringLiteral("outro utilizador"), false};
    return b;
}

const QList<ColunaCatalogo> &colunasZonas()
{
    static const QList<ColunaCatalogo> c = {{"id", T::Id},        {"nome", T::Texto},     {"ordem", T::Inteiro},
                                            {"ativo", T::Inteiro}, {"armazem_id", T::Ref}, {"cobra_sdr", T::Inteiro},
                                            {"takeaway", T::Inteiro}};
    return c;
}

const QList<ColunaCatalogo> &colunasMesas()
{
    static const QList<ColunaCatalogo> c = {{"id", T::Id},         {"nome", T::Texto},    {"lugares", T::Inteiro},
                                            {"zona_id", T::Ref},    {"ordem", T::Inteiro}, {"ativo", T::Inteiro},
                                            {"multi_conta", T::Inteiro}};
    return c;
}

const QList<ColunaCatalogo> &colunasFichaVersoes()
{
    static const QList<ColunaCatalogo> c = {{"id", T::Id},         {"artigo_id", T::Ref},  {"data_inicio", T::Texto},
                                            {"rendimento", T::Quantidade}, {"criado_em", T::Texto},
                                            {"criado_por", T::Texto}, {"nota", T::TextoLinhas}};
    return c;
}

const QList<ColunaCatalogo> &colunasComponentes()
{
    static const QList<ColunaCatalogo> c = {{"id", T::Id},
                                            {"artigo_id", T::Ref},
                                            {"versao_id", T::Ref},
                                            {"ingrediente_id", T::Ref},
                                            {"quantidade", T::Quantidade}};
    return c;
}

const QList<ColunaCatalogo> &colunasGruposId()
{
    static const QList<ColunaCatalogo> c = {
        {"id", T::Id}, {"nome", T::Texto}, {"selecao_min", T::Inteiro}, {"selecao_max", T::Inteiro}};
    return c;
}

const QList<ColunaCatalogo> &colunasOpcoesId()
{
    static const QList<ColunaCatalogo> c = {{"id", T::Id},           {"grupo_id", T::Ref}, {"nome", T::Texto},
                                            {"preco_extra", T::Valor}, {"padrao", T::Inteiro}, {"ordem", T::Inteiro}};
    return c;
}

const QList<ColunaCatalogo> &colunasLigacoesId()
{
    static const QList<ColunaCatalogo> c = {
        {"id", T::Id}, {"artigo_id", T::Ref}, {"grupo_id", T::Ref}, {"ordem", T::Inteiro}};
    return c;
}

const QList<ColunaCatalogo> &colunasEtiquetas()
{
    static const QList<ColunaCatalogo> c = {
        {"id", T::Id},          {"nome", T::Texto},        {"tipo", T::Texto},        {"desenho", T::Texto},
        {"largura", T::Medida}, {"altura", T::Medida},      {"colunas", T::Inteiro},   {"linhas", T::Inteiro},
        {"margem_sup", T::Medida}, {"margem_esq", T::Medida}, {"espaco_h", T::Medida}, {"espaco_v", T::Medida},
        {"cortes", T::Inteiro}, {"barcode", T::Inteiro},    {"ativo", T::Inteiro},     {"ordem", T::Inteiro}};
    return c;
}

QString textoDe(const QJsonValue &v) { return v.isString() ? v.toString() : QString(); }

// A name from the package, cleaned as every writer does; not a text: NULL.
QVariant nomeDe(const QJsonValue &v) { return v.isString() ? QVariant(textoSemControlo(v.toString())) : QVariant(); }

// The warehouses of the network with their texts cleaned, for the setting
// that keeps them.
QJsonArray armazensLimpos(const QJsonArray &armazens)
{
    QJsonArray r;
    for (const QJsonValue &v : armazens) {
        if (!v.isObject()) {
            r.append(v);
            continue;
        }
        QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it->isString())
                *it = textoSemControlo(it->toString());
        r.append(o);
    }
    return r;
}

// Whether the values about to be written equal the stored ones (numbers by value).
bool iguais(const QVariantList &guardados, const QVariantList &novos)
{
    if (guardados.size() != novos.size())
        return false;
    for (int i = 0; i < novos.size(); ++i) {
        const QVariant &a = guardados.at(i);
        const QVariant &b = novos.at(i);
        if (a.isNull() || b.isNull()) {
            if (a.isNull() != b.isNull())
                return false;
            continue;
        }
        const bool numA = a.typeId() == QMetaType::LongLong || a.typeId() == QMetaType::Double || a.typeId() == QMetaType::Int;
        const bool numB = b.typeId() == QMetaType::LongLong || b.typeId() == QMetaType::Double || b.typeId() == QMetaType::Int;
        if (numA && numB) {
            if (a.toDouble() != b.toDouble())
                return false;
        } else if (numA != numB || a.toString() != b.toString()) {
            return false;
        }
    }
    return true;
}

// The index of coluna in the block's columns; -1 when it has none.
int indiceColuna(const BlocoUid &b, const char *coluna)
{
    for (int i = 0; i < b.colunas.size(); ++i)
        if (b.colunas.at(i).nome == QLatin1String(coluna))
            return i;
    return -1;
}

// A text field of a page: a JSON string, or nothing (null, missing).
bool textoOuNada(const QJsonValue &v)
{
    return v.isString() || v.isNull() || v.isUndefined();
}

// A name the page requires: a text that is not blank.
bool nomePreenchido(const QJsonValue &v)
{
    return v.isString() && !textoSemControlo(v.toString()).trimmed().isEmpty();
}

// A check box of the page: 0 or 1, never missing.
bool marcaDaPagina(const BlocoUid &b, const QVariantList &valores, const char *coluna)
{
    const QVariant v = valores.value(indiceColuna(b, coluna));
    return !v.isNull() && (v.toLongLong() == 0 || v.toLongLong() == 1);
}

bool impressoraComoNaPagina(const BlocoUid &b, const QJsonObject &r, const QVariantList &valores, QString &campo)
{
    const QJsonValue destino = r.value(QStringLiteral("destino"));
    const QString tipo = textoDe(r.value(QStringLiteral("tipo")));
    QString motivo;
    if (!nomePreenchido(r.value(QStringLiteral("nome"))))
        campo = QStringLiteral("nome");
    else if (tipo != QLatin1String("fisica") && tipo != QLatin1String("ecra"))
        campo = QStringLiteral("tipo");
    else if (!textoOuNada(destino) || !verificarDestinoImpressora(destino.toString(), motivo))
        campo = QStringLiteral("destino");
    else if (valores.value(indiceColuna(b, "ordem")).isNull())
        campo = QStringLiteral("ordem");
    else if (!marcaDaPagina(b, valores, "ativo"))
        campo = QStringLiteral("ativo");
    return campo.isEmpty();
}

bool utilizadorComoNaPagina(const BlocoUid &b, const QJsonObject &r, const QVariantList &valores, QString &campo)
{
    const QJsonValue email = r.value(QStringLiteral("email"));
    const QString textoEmail = textoSemControlo(email.toString()).trimmed();
    if (!nomePreenchido(r.value(QStringLiteral("nome")))) {
        campo = QStringLiteral("nome");
        return false;
    }
    if (!textoOuNada(email) || (!textoEmail.isEmpty() && !RegrasUtilizador::emailValido(textoEmail))) {
        campo = QStringLiteral("email");
        return false;
    }
    for (const char *c : {"usa_pos", "ativo", "gestor_pos", "super_user"})
        if (!marcaDaPagina(b, valores, c)) {
            campo = QLatin1String(c);
            return false;
        }
    for (const char *c : {"idioma", "papel", "zonas_acesso"})
        if (!textoOuNada(r.value(QLatin1String(c)))) {
            campo = QLatin1String(c);
            return false;
        }
    const QJsonValue pin = r.value(QStringLiteral("pin_code"));
    const QString texto = pin.toString();
    const bool podeEntrar = valores.value(indiceColuna(b, "usa_pos")).toLongLong() == 1
        && valores.value(indiceColuna(b, "ativo")).toLongLong() == 1;
    if (!textoOuNada(pin) || (texto.isEmpty() ? podeEntrar : !RegrasPin::formaAtribuivel(texto))) {
        campo = QStringLiteral("pin_code");
        return false;
    }
    return true;
}

// The checks the settings pages make before they store a printer or a user,
// whatever JSON type each value came in: a value the page would refuse (a
// blank name, a destination or e-mail it rejects, a flag that is not 0 or 1
// or is missing, a PIN outside the PIN rule: one to six digits 0 to 9, none
// only for a user who cannot log in at the point of sale) refuses the
// package, naming the row (campo set).
bool linhaComoNaPagina(const BlocoUid &b, const QJsonObject &r, const QVariantList &valores, QString &campo)
{
    if (b.tabela == QLatin1String("impressoras"))
        return impressoraComoNaPagina(b, r, valores, campo);
    if (b.tabela == QLatin1String("utilizadores"))
        return utilizadorComoNaPagina(b, r, valores, campo);
    return true;
}

// Every block matched by uid, in apply order.
const QList<const BlocoUid *> &todosBlocosUid()
{
    static const QList<const BlocoUid *> t = [] {
        QList<const BlocoUid *> r;
        for (const BlocoUid &b : blocosUidIniciais())
            r << &b;
        for (const BlocoUid &b : blocosUidDispositivos())
            r << &b;
        r << &blocoUtilizadores();
        return r;
    }();
    return t;
}

const BlocoUid *blocoUidDe(const QString &tabela)
{
    for (const BlocoUid *b : todosBlocosUid())
        if (b->tabela == tabela)
            return b;
    return nullptr;
}

constexpr qint64 kAntesDoPrimeiroId = std::numeric_limits<qint64>::min();

// The stored rows of a block from an id on, in id order.
QString sqlLinhasLocais(const BlocoUid &b)
{
    const QString apagado = b.temApagado ? QStringLiteral("COALESCE(apagado,0)") : QStringLiteral("0");
    return QStringLiteral("SELECT id, COALESCE(uid,''), COALESCE(sync_pendente,0), %1, %2 FROM %3 WHERE id > ? ORDER BY id")
        .arg(apagado, db_nomesColunas(b.colunas).join(QLatin1Char(',')), b.tabela);
}

LinhaCatalogoLocal linhaLocalDe(const QSqlQuery &q, const BlocoUid &b)
{
    LinhaCatalogoLocal l;
    l.id = q.value(0).toLongLong();
    l.uid = q.value(1).toString();
    l.pendente = q.value(2).toInt() != 0;
    l.apagado = q.value(3).toInt() == 1;
    l.valores.reserve(b.colunas.size());
    for (int i = 0; i < b.colunas.size(); ++i)
        l.valores << q.value(4 + i);
    return l;
}

const QList<ColunaCatalogo> &colunasClientes()
{
    static const QList<ColunaCatalogo> c = {{"nome", T::Texto},       {"morada", T::Texto},
                                            {"cod_postal", T::Texto}, {"localidade", T::Texto},
                                            {"telefone", T::Texto},   {"email", T::Texto},
                                            {"limite_credito", T::Valor}, {"ativo", T::Inteiro}};
    return c;
}

const QString &sqlClientesLocais()
{
    static const QString s = QStringLiteral(
        "SELECT id, contribuinte, COALESCE(sync_pendente,0), COALESCE(sincronizado,0), nome, morada, cod_postal, "
        "localidade, telefone, email, limite_credito, ativo FROM clientes WHERE id > ? ORDER BY id");
    return s;
}

QPair<QString, ClienteCatalogoLocal> clienteLocalDe(const QSqlQuery &q)
{
    ClienteCatalogoLocal l;
    l.id = q.value(0).toLongLong();
    l.pendente = q.value(2).toInt() != 0;
    l.sincronizado = q.value(3).toInt() == 1;
    for (int i = 4; i < 12; ++i)
        l.valores << q.value(i);
    return {q.value(1).toString(), l};
}

// A value the back office sent that its column must not take.
struct Recusa {
    QString campo;
    int linha = 0;
};

// The references of pulled rows to rows matched by uid: table, column, the
// table referred to, and whether the column must hold a row (NOT NULL).
struct Referencia {
    const char *tabela;
    const char *coluna;
    const char *alvo;
    bool obrigatoria;
};

const Referencia kReferencias[] = {
    {"familias", "familia_pai", "familias", false},
    {"artigos", "familia", "familias", false},
    {"artigos", "seccao_id", "seccoes", false},
    {"seccoes", "impressora_id", "impressoras", false},
    {"ficha_versoes", "artigo_id", "artigos", true},
    {"artigo_componentes", "artigo_id", "artigos", true},
    {"artigo_componentes", "ingrediente_id", "artigos", true},
    {"artigo_grupos_opcoes", "artigo_id", "artigos", true},
};

// Whether rows of the package refer to rows of tabela.
bool referido(const QString &tabela, const QJsonObject &pacote)
{
    for (const Referencia &r : kReferencias)
        if (tabela == QLatin1String(r.alvo) && pacote.contains(QLatin1String(r.tabela)))
            return true;
    return false;
}

// Where each row of a block matched by uid lands, by its id on the back
// office: the local row of its uid, its own id, or 0 when the rule skips it
// (that id is another row's here). decidirBlocoUid's rule, ids only, so that
// the blocks written before it can already point at its rows. Ids that stay
// as they are are left out.
QHash<qint64, qint64> destinosBlocoUid(const QJsonArray &linhas, const LinhasCatalogoLocais &locais)
{
    QHash<qint64, qint64> r;
    QHash<QString, qint64> novos;    // uid -> id, rows written under their own id in this block
    QHash<qint64, QString> uidNovo;  // and the other way
    for (const QJsonValue &v : linhas) {
        const QJsonObject o = v.toObject();
        QVariant id;
        if (!db_valorCatalogo(o.value(QStringLiteral("id")), T::Id, id))
            continue; // the apply refuses the package
        const qint64 c = id.toLongLong();
        const QString u = textoDe(o.value(QStringLiteral("uid")));
        const qint64 porUid = u.isEmpty() ? 0 : novos.value(u, locais.porUid.value(u));
        if (porUid > 0) {
            if (porUid != c)
                r.insert(c, porUid);
            else
                r.remove(c);
            continue;
        }
        const auto local = locais.porId.constFind(c);
        const bool existe = local != locais.porId.constEnd() || uidNovo.contains(c);
        const QString uidAqui = uidNovo.contains(c) ? uidNovo.value(c)
                              : local != locais.porId.constEnd() ? local->uid
                                                                 : QString();
        const bool pendente = local != locais.porId.constEnd() && local->pendente;
        if (existe && (pendente || (!uidAqui.isEmpty() && uidAqui != u))) {
            r.insert(c, 0);
            continue;
        }
        r.remove(c);
        if (!u.isEmpty()) {
            novos.insert(u, c);
            uidNovo.insert(c, u);
        }
    }
    return r;
}

// The reference columns of one block's rows and the ids they translate by.
class TraducaoIds {
public:
    TraducaoIds() = default;
    TraducaoIds(const QString &tabela, const QList<ColunaCatalogo> &colunas, const DestinosCatalogo &destinos)
    {
        for (const Referencia &r : kReferencias) {
            if (tabela != QLatin1String(r.tabela))
                continue;
            const auto mapa = destinos.constFind(QLatin1String(r.alvo));
            if (mapa == destinos.constEnd() || mapa->isEmpty())
                continue;
            for (int i = 0; i < colunas.size(); ++i)
                if (colunas.at(i).nome == QLatin1String(r.coluna))
                    m_colunas.append({i, &*mapa, r.obrigatoria});
        }
    }

    // Points the row's references at the local rows of the same uid. A
    // reference to a row the package sent but that has no local row (it was
    // skipped) becomes NULL; false, with campo, when its column must hold a
    // row: the row is then left out.
    bool aplicar(QVariantList &valores, QString &campo, const QList<ColunaCatalogo> &colunas) const
    {
        for (const Coluna &c : m_colunas) {
            QVariant &v = valores[c.indice];
            if (v.isNull())
                continue;
            const auto d = c.mapa->constFind(v.toLongLong());
            if (d == c.mapa->constEnd())
                continue;
            if (*d > 0) {
                v = *d;
                continue;
            }
            if (c.obrigatoria) {
                campo = colunas.at(c.indice).nome;
                return false;
            }
            v = QVariant();
        }
        return true;
    }

private:
    struct Coluna {
        int indice;
        const QHash<qint64, qint64> *mapa;
        bool obrigatoria;
    };
    QList<Coluna> m_colunas;
};

// The uid-first rule over a block's rows, against the stored rows (which it
// keeps up to date with what it decides to write): the rows to write, the
// skipped rows' warnings, the kept ids and the stored ids outside them.
bool decidirBlocoUid(const BlocoUid &b, const QJsonArray &linhas, LinhasCatalogoLocais &locais, PlanoTabelaCatalogo &p,
                     Recusa &recusa, const DestinosCatalogo &destinos)
{
    const TraducaoIds traducao(b.tabela, b.colunas, destinos);
    const bool utilizadores = b.tabela == QLatin1String("utilizadores");
    const bool seccoes = b.tabela == QLatin1String("seccoes");
    QSet<qint64> mantidos;
    const auto manter = [&](qint64 id) {
        p.mantidos << id;
        mantidos.insert(id);
    };
    for (int i = 0; i < linhas.size(); ++i) {
        QJsonObject r = linhas.at(i).toObject();
        if (seccoes) {
            const QString modo = textoDe(r.value(QStringLiteral("modo_envio")));
            if (modo != QLatin1String("monitor") && modo != QLatin1String("ambos"))
                r.insert(QStringLiteral("modo_envio"), QStringLiteral("impressora"));
        }
        QVariantList valores;
        QString campo;
        if (!db_valoresCatalogo(r, b.colunas, valores, campo) || !linhaComoNaPagina(b, r, valores, campo)) {
            recusa = {campo, i + 1};
            return false;
        }
        (void)traducao.aplicar(valores, campo, b.colunas); // no reference of these blocks must hold a row
        const qint64 c = valores.at(0).toLongLong();
        const QString u = textoDe(r.value(QStringLiteral("uid")));

        qint64 destino = 0;
        const LinhaCatalogoLocal *local = nullptr;
        if (!u.isEmpty() && locais.porUid.value(u) > 0) {
            destino = locais.porUid.value(u);
            local = &locais.porId[destino];
            if (local->apagado || (local->pendente && !utilizadores)) {
                // Deleted or changed here and not yet uploaded: the local row
                // waits for its upload, and the clean-up spares it.
                manter(destino);
                continue;
            }
        } else {
            const auto it = locais.porId.constFind(c);
            if (it != locais.porId.constEnd() && (it->pendente || (!it->uid.isEmpty() && it->uid != u))) {
                p.avisos << QStringLiteral("DB: pull de %1 — id %2 já usado localmente por %3 (uid diferente/pendente) "
                                           "— linha central ignorada nesta sincronização.")
                                .arg(b.tabela)
                                .arg(c)
                                .arg(b.outro);
                continue;
            }
            destino = c;
        }

        if (utilizadores) {
            const QJsonValue pa = r.value(QStringLiteral("pin_alterar"));
            const int iPin = 4;
            const int iAlterar = 12;
            if (local) {
                const int alterar = local->valores.value(iAlterar).toInt();
                if (pa.isNull() || pa.isUndefined())
                    valores[iAlterar] = alterar;
                if (local->pendente) {
                    // A PIN changed here and not yet uploaded survives the pull.
                    valores[iPin] = local->valores.value(iPin);
                    valores[iAlterar] = alterar;
                }
            } else if (pa.isNull() || pa.isUndefined()) {
                valores[iAlterar] = 0;
            }
        }

        valores[0] = destino;
        const auto guardada = locais.porId.constFind(destino);
        if (guardada == locais.porId.constEnd() || !iguais(guardada->valores, valores))
            p.escritas << valores;
        manter(destino);
        LinhaCatalogoLocal &l = locais.porId[destino];
        l.id = destino;
        l.valores = valores;
        if (!u.isEmpty()) {
            l.uid = u;
            locais.porUid.insert(u, destino);
        }
    }
    for (auto it = locais.porId.cbegin(); it != locais.porId.cend(); ++it)
        if (!mantidos.contains(it.key()))
            p.retirar << it.key();
    std::sort(p.retirar.begin(), p.retirar.end());
    return true;
}

// The customers to write: by tax number; blank ones, those pending here and
// those sent as stored are left alone.
bool decidirClientes(const QJsonArray &linhas, const QHash<QString, ClienteCatalogoLocal> &locais,
                     QList<ClienteCatalogo> &acoes, Recusa &recusa)
{
    for (int i = 0; i < linhas.size(); ++i) {
        const QJsonObject o = linhas.at(i).toObject();
        const QString nif = textoDe(o.value(QStringLiteral("contribuinte"))).trimmed();
        if (nif.isEmpty())
            continue;
        ClienteCatalogo a;
        QString campo;
        if (!db_valoresCatalogo(o, colunasClientes(), a.valores, campo)) {
            recusa = {campo, i + 1};
            return false;
        }
        for (int k : {6, 7}) // numbers: an absent one reads 0
            if (a.valores.at(k).isNull())
                a.valores[k] = 0;
        const auto local = locais.constFind(nif);
        a.id = local != locais.constEnd() ? local->id : 0;
        if (a.id >= 1 && local->pendente)
            continue; // local changes win
        if (a.id >= 1 && local->sincronizado && iguais(local->valores, a.valores))
            continue;
        a.nif = nif;
        a.linha = i + 1;
        acoes << a;
    }
    return true;
}

// Inside the open transaction of syncAplicarCatalogo. Every failure sets erro
// and returns false; the caller rolls back. With a plan, the blocks matched by
// uid and the customers write what it holds; without one they compare the
// package with the stored rows here.
class AplicacaoCatalogo {
public:
    AplicacaoCatalogo(const QSqlDatabase &db, const QJsonObject &pacote, QString &erro, const PlanoCatalogo *plano)
        : m_db(db)
        , m_pacote(pacote)
        , m_erro(erro)
        , m_manter(m_db)
        , m_plano(plano)
    {
    }

    bool preparar()
    {
        // The kept ids of a block, for its clean-up: integers, never SQL text.
        if (!exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS sync_ids_mantidos (id INTEGER PRIMARY KEY)"))
            || !exec(QStringLiteral("DELETE FROM temp.sync_ids_mantidos"))
            || !preparar(m_manter, QStringLiteral("INSERT OR IGNORE INTO temp.sync_ids_mantidos (id) VALUES (?)")))
            return false;
        // The stored rows of every block the plan did not compare, read now:
        // no block writes another's table, and the rows of the blocks that
        // others refer to tell where those references land.
        if (m_plano)
            m_destinos = m_plano->destinos;
        for (const BlocoUid *b : todosBlocosUid()) {
            if (!m_pacote.contains(b->tabela) || (m_plano && m_plano->tabelas.contains(b->tabela)))
                continue;
            LinhasCatalogoLocais &locais = m_locais[b->tabela];
            m_lidos.insert(b->tabela, carregarLocais(*b, locais));
            if (referido(b->tabela, m_pacote))
                m_destinos.insert(b->tabela, destinosBlocoUid(array(b->tabela), locais));
        }
        return true;
    }

    bool blocosIniciais()
    {
        for (const BlocoUid &b : blocosUidIniciais())
            if (!blocoUid(b))
                return false;
        return blocoPorId(QStringLiteral("zonas"), colunasZonas()) && blocoPorId(QStringLiteral("mesas"), colunasMesas());
    }

    bool blocosDispositivos()
    {
        for (const BlocoUid &b : blocosUidDispositivos())
            if (!blocoUid(b))
                return false;
        return true;
    }

    bool blocosRestantes()
    {
        return replicadoPorId(QStringLiteral("ficha_versoes"), colunasFichaVersoes())
            && replicadoPorId(QStringLiteral("artigo_componentes"), colunasComponentes()) && gruposOpcoes()
            && utilizadores() && permissoes() && isencoes() && etiquetas() && clientes();
    }

private:
    // The users as sent, unless they would leave a shop that had an active
    // super user with none, or give an active user a PIN that another active
    // user holds: then nothing of the package is applied.
    bool utilizadores()
    {
        if (!m_pacote.contains(blocoUtilizadores().tabela))
            return true;
        int antes = 0;
        int depois = 0;
        QHash<qint64, QString> pinsAtivos;
        if (!contarSuperAtivos(antes) || !lerPinsAtivos(pinsAtivos) || !blocoUid(blocoUtilizadores())
            || !contarSuperAtivos(depois))
            return false;
        if (antes > 0 && depois == 0) {
            m_erro = I18n::t(QStringLiteral("erro.ultimo_super_user"));
            qWarning().noquote() << "DB: pull recusado — deixaria a loja sem super utilizador ativo.";
            return false;
        }
        return pinsUnicos(pinsAtivos);
    }

    // The active users' PINs by id (those without one left out).
    bool lerPinsAtivos(QHash<qint64, QString> &pins)
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT id, pin_code FROM utilizadores WHERE ativo = 1 AND COALESCE(pin_code, '') <> ''"))) {
            m_erro = textoErroSql(q);
            return false;
        }
        while (q.next())
            pins.insert(q.value(0).toLongLong(), q.value(1).toString());
        return true;
    }

    // One PIN, one active user: refused when the apply made a user active
    // with a PIN that another active user holds (a new user, a new PIN, or
    // one made active again), naming the package's row. Users that already
    // shared a PIN before the apply are left to the login, which lets neither
    // in. antes: the active users' PINs before the block.
    bool pinsUnicos(const QHash<qint64, QString> &antes)
    {
        QHash<qint64, QString> depois;
        if (!lerPinsAtivos(depois))
            return false;
        QHash<QString, QList<qint64>> donos;
        for (auto it = depois.cbegin(); it != depois.cend(); ++it)
            donos[it.value()].append(it.key());
        bool partilhado = false;
        int linha = 0;
        for (auto it = depois.cbegin(); it != depois.cend(); ++it) {
            const bool mudou = antes.value(it.key()) != it.value();
            if (mudou && donos.value(it.value()).size() > 1) {
                partilhado = true;
                linha = qMax(linha, linhaDoUtilizador(it.key()));
            }
        }
        if (!partilhado)
            return true;
        m_erro = I18n::t(QStringLiteral("sync.erro_pin_em_uso"), {{QStringLiteral("tabela"), blocoUtilizadores().tabela},
                                                                  {QStringLiteral("campo"), QStringLiteral("pin_code")},
                                                                  {QStringLiteral("linha"), linha}});
        qWarning().noquote() << "DB: pull de utilizadores recusado — o PIN da linha" << linha
                             << "já pertence a outro utilizador ativo.";
        return false;
    }

    // The package's row (from 1) written onto the local user id: by its uid,
    // else by its id; the last such row, 0 when none.
    int linhaDoUtilizador(qint64 id)
    {
        QString uid;
        {
            QSqlQuery q(m_db);
            q.prepare(QStringLiteral("SELECT COALESCE(uid, '') FROM utilizadores WHERE id = ?"));
            q.addBindValue(id);
            if (q.exec() && q.next())
                uid = q.value(0).toString();
        }
        const QJsonArray linhas = array(blocoUtilizadores().tabela);
        int porId = 0;
        for (int i = linhas.size() - 1; i >= 0; --i) {
            const QJsonObject r = linhas.at(i).toObject();
            if (!uid.isEmpty() && textoDe(r.value(QStringLiteral("uid"))) == uid)
                return i + 1;
            QVariant c;
            if (porId == 0 && db_valorCatalogo(r.value(QStringLiteral("id")), T::Id, c) && c.toLongLong() == id)
                porId = i + 1;
        }
        return porId;
    }

    bool contarSuperAtivos(int &n)
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM utilizadores WHERE super_user = 1 AND ativo = 1")) || !q.next()) {
            m_erro = textoErroSql(q);
            return false;
        }
        n = q.value(0).toInt();
        return true;
    }

    // A write of the shop connection waits: this attempt stops here.
    bool cedido()
    {
        m_erro = I18n::t(QStringLiteral("erro.escrita_recomecada"));
        return false;
    }

    bool exec(const QString &sql)
    {
        if (EscritaPropria::ceder())
            return cedido();
        QSqlQuery q(m_db);
        if (!q.exec(sql)) {
            m_erro = textoErroSql(q);
            return false;
        }
        return true;
    }

    bool preparar(QSqlQuery &q, const QString &sql)
    {
        if (!q.prepare(sql)) {
            m_erro = textoErroSql(q);
            return false;
        }
        return true;
    }

    bool executar(QSqlQuery &q)
    {
        if (EscritaPropria::ceder())
            return cedido();
        if (!q.exec()) {
            m_erro = textoErroSql(q);
            return false;
        }
        return true;
    }

    QJsonArray array(const QString &chave) const { return m_pacote.value(chave).toArray(); }

    bool recusar(const QString &tabela, const QString &campo, int linha)
    {
        m_erro = I18n::t(QStringLiteral("sync.erro_valor_recusado"), {{QStringLiteral("tabela"), tabela},
                                                                      {QStringLiteral("campo"), campo},
                                                                      {QStringLiteral("linha"), linha}});
        qWarning().noquote() << "DB: pull de" << tabela << "— valor recusado em" << campo << "na linha" << linha;
        return false;
    }

    bool novaLista() { return exec(QStringLiteral("DELETE FROM temp.sync_ids_mantidos")); }

    bool manter(qint64 id)
    {
        m_manter.addBindValue(id);
        return executar(m_manter);
    }

    // The clean-up: "%1" stands for the kept ids.
    bool limpar(const QString &sql, bool falhaAborta)
    {
        if (EscritaPropria::ceder())
            return cedido();
        QSqlQuery q(m_db);
        QString texto = sql;
        texto.replace(QStringLiteral("%1"), QStringLiteral("SELECT id FROM temp.sync_ids_mantidos"));
        if (q.exec(texto))
            return true;
        if (!falhaAborta) {
            qWarning().noquote() << "DB: limpeza do pull falhou —" << textoErroSql(q);
            return true;
        }
        m_erro = textoErroSql(q);
        return false;
    }

    // False when they could not be read: every row then counts as not found.
    bool carregarLocais(const BlocoUid &b, LinhasCatalogoLocais &locais)
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        q.prepare(sqlLinhasLocais(b));
        q.addBindValue(kAntesDoPrimeiroId);
        if (!q.exec()) {
            qWarning().noquote() << "DB: pull de" << b.tabela << "— linhas locais ilegíveis:" << textoErroSql(q);
            return false;
        }
        // Giving way stops the read too: nothing of this attempt is written.
        for (int n = 1; q.next(); ++n) {
            locais.guardar(linhaLocalDe(q, b));
            if ((n & 255) == 0 && EscritaPropria::ceder())
                return false;
        }
        return true;
    }

    bool blocoUid(const BlocoUid &b)
    {
        if (!m_pacote.contains(b.tabela))
            return true;
        const QJsonArray linhas = array(b.tabela);
        const auto planeado = m_plano ? m_plano->tabelas.constFind(b.tabela) : QHash<QString, PlanoTabelaCatalogo>::const_iterator();
        const bool comPlano = m_plano && planeado != m_plano->tabelas.constEnd();
        PlanoTabelaCatalogo aqui;
        // The stored rows outside the kept list are known once they were read.
        bool lidos = comPlano;
        if (!comPlano) {
            LinhasCatalogoLocais locais = m_locais.take(b.tabela);
            lidos = m_lidos.value(b.tabela, false);
            Recusa r;
            if (!decidirBlocoUid(b, linhas, locais, aqui, r, m_destinos))
                return recusar(b.tabela, r.campo, r.linha);
        }
        const PlanoTabelaCatalogo &p = comPlano ? *planeado : aqui;

        if (!p.escritas.isEmpty()) {
            QSqlQuery escreve(m_db);
            if (!preparar(escreve, db_sqlUpsertPorId(b.tabela, db_nomesColunas(b.colunas))))
                return false;
            for (const QVariantList &valores : p.escritas) {
                for (const QVariant &v : valores)
                    escreve.addBindValue(v);
                if (!executar(escreve))
                    return false;
            }
        }
        for (const QString &aviso : p.avisos)
            qWarning().noquote() << aviso;

        const QString &t = b.tabela;
        const bool vazio = linhas.isEmpty();
        const bool algum = !p.mantidos.isEmpty();
        if (t == QLatin1String("familias"))
            return !algum || limparBloco(p, lidos, QStringLiteral("UPDATE familias SET ativo = 0 WHERE id NOT IN (%1) AND sync_pendente = 0 AND ativo <> 0"), false);
        if (t == QLatin1String("artigos"))
            return !algum || limparBloco(p, lidos, QStringLiteral("UPDATE artigos SET desactivo = 1 WHERE id NOT IN (%1) AND sync_pendente = 0 AND desactivo <> 1"), false);
        if (t == QLatin1String("utilizadores"))
            return !algum
                || limparBloco(p, lidos,
                               QStringLiteral("UPDATE utilizadores SET ativo = 0 WHERE id NOT IN (%1) AND sync_pendente = 0 "
                                              "AND ativo <> 0 AND id NOT IN (SELECT operador_abertura FROM caixa_sessao "
                                              "WHERE estado = 'aberta' AND operador_abertura IS NOT NULL)"),
                               false);
        const bool aborta = t != QLatin1String("comentarios") && t != QLatin1String("artigo_barcodes");
        if (algum)
            return limparBloco(p, lidos, QStringLiteral("DELETE FROM %1 WHERE id NOT IN (%2) AND sync_pendente = 0").arg(t, QStringLiteral("%1")), aborta);
        if (!aborta && !vazio)
            return true; // every row skipped: comments and barcodes stay
        return limparBloco(p, lidos, QStringLiteral("DELETE FROM %1 WHERE sync_pendente = 0").arg(t), aborta);
    }

    // A block's clean-up, "%1" being the kept list. When the stored rows were
    // read, those outside the list are known: the statement is limited to
    // them (same rows: every row the block inserted is kept), and skipped
    // when there are none.
    bool limparBloco(const PlanoTabelaCatalogo &p, bool lidos, const QString &sql, bool falhaAborta)
    {
        if (lidos && p.retirar.isEmpty())
            return true;
        if (!novaLista())
            return false;
        for (qint64 id : lidos ? p.retirar : p.mantidos)
            if (!manter(id))
                return false;
        if (!lidos)
            return limpar(sql, falhaAborta);
        QString s = sql;
        const QString foraDaLista = QStringLiteral("id NOT IN (%1)");
        if (s.contains(foraDaLista))
            s.replace(foraDaLista, QStringLiteral("id IN (%1)"));
        else
            s += QStringLiteral(" AND id IN (%1)");
        return limpar(s, falhaAborta);
    }

    bool blocoPorId(const QString &tabela, const QList<ColunaCatalogo> &colunas)
    {
        if (!m_pacote.contains(tabela))
            return true;
        if (!novaLista() || !escreverPorId(tabela, colunas))
            return false;
        if (tabela == QLatin1String("zonas"))
            return m_kept ? limpar(QStringLiteral("DELETE FROM zonas WHERE id NOT IN (%1)"), true)
                          : limpar(QStringLiteral("DELETE FROM zonas"), true);
        const QString base = QStringLiteral("DELETE FROM mesas WHERE id NOT IN (SELECT mesa_id FROM contas_abertas)");
        return limpar(m_kept ? base + QStringLiteral(" AND id NOT IN (%1)") : base, true);
    }

    // Every row by its id, the ids kept; m_kept tells whether any was written.
    bool escreverPorId(const QString &tabela, const QList<ColunaCatalogo> &colunas)
    {
        const QJsonArray linhas = array(tabela);
        QSqlQuery escreve(m_db);
        if (!preparar(escreve, db_sqlUpsertPorId(tabela, db_nomesColunas(colunas))))
            return false;
        const TraducaoIds traducao(tabela, colunas, m_destinos);
        m_kept = false;
        for (int i = 0; i < linhas.size(); ++i) {
            QVariantList valores;
            QString campo;
            if (!db_valoresCatalogo(linhas.at(i).toObject(), colunas, valores, campo))
                return recusar(tabela, campo, i + 1);
            if (!traducao.aplicar(valores, campo, colunas)) {
                // Its article was skipped here: the row would belong to another one.
                qWarning().noquote() << "DB: pull de" << tabela << "— linha" << i + 1 << "ignorada:" << campo
                                     << "refere uma linha central que não ficou neste posto.";
                continue;
            }
            for (const QVariant &v : valores)
                escreve.addBindValue(v);
            if (!executar(escreve) || !manter(valores.at(0).toLongLong()))
                return false;
            m_kept = true;
        }
        return true;
    }

    bool replicadoPorId(const QString &tabela, const QList<ColunaCatalogo> &colunas)
    {
        if (!m_pacote.contains(tabela))
            return true;
        if (!novaLista() || !escreverPorId(tabela, colunas))
            return false;
        return m_kept ? limpar(QStringLiteral("DELETE FROM %1 WHERE id NOT IN (%2)").arg(tabela, QStringLiteral("%1")), true)
                      : limpar(QStringLiteral("DELETE FROM %1").arg(tabela), true);
    }

    // ---- option groups ----
    // The groups matched by uid: the id of each uid (the stored ones and those
    // inserted now), the groups written now and the ids the clean-up spares.
    struct GruposPorUid {
        QHash<QString, qint64> mapa;
        QHash<qint64, bool> pendente;
        QSet<qint64> aplicados;
        QSet<qint64> manter;
    };

    bool gruposOpcoes()
    {
        const QString kG = QStringLiteral("grupos_opcoes");
        const QString kO = QStringLiteral("opcoes_grupo_itens");
        const QString kL = QStringLiteral("artigo_grupos_opcoes");
        if (!m_pacote.contains(kG))
            return idMode(kO, kL);
        const QJsonArray grupos = array(kG);
        const bool modoUid = grupos.isEmpty()
            || (grupos.first().isObject() && grupos.first().toObject().contains(QStringLiteral("uid")));
        if (!modoUid)
            return replicadoPorId(kG, colunasGruposId()) && idMode(kO, kL);

        GruposPorUid g;
        if (!lerGruposLocais(g) || !escreverGrupos(grupos, g) || !limparGrupos(g))
            return false;
        if (m_pacote.contains(kO) && !substituirOpcoes(kO, g))
            return false;
        (void)limpar(QStringLiteral("DELETE FROM opcoes_grupo_itens WHERE grupo_id NOT IN (SELECT id FROM grupos_opcoes)"), false);
        if (m_pacote.contains(kL) && !substituirLigacoes(kL, g.mapa))
            return false;
        (void)limpar(QStringLiteral("DELETE FROM artigo_grupos_opcoes WHERE grupo_id NOT IN (SELECT id FROM grupos_opcoes)"), false);
        return true;
    }

    // The stored groups that have a uid; those pending upload are kept as they are.
    bool lerGruposLocais(GruposPorUid &g)
    {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SELECT id, uid, COALESCE(sync_pendente,0) FROM grupos_opcoes "
                                   "WHERE COALESCE(uid,'') <> ''"))) {
            m_erro = textoErroSql(q);
            return false;
        }
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            g.mapa.insert(q.value(1).toString(), id);
            g.pendente.insert(id, q.value(2).toInt() == 1);
            if (q.value(2).toInt() == 1)
                g.manter.insert(id);
        }
        return true;
    }

    // Each sent group updates the stored one of its uid (unless pending here)
    // or is inserted; a group without a uid is passed over.
    bool escreverGrupos(const QJsonArray &grupos, GruposPorUid &g)
    {
        QSqlQuery atualiza(m_db);
        QSqlQuery insere(m_db);
        if (!preparar(atualiza, QStringLiteral("UPDATE grupos_opcoes SET nome = ?, selecao_min = ?, selecao_max = ?, "
                                               "eliminado = 0 WHERE id = ?"))
            || !preparar(insere, QStringLiteral("INSERT INTO grupos_opcoes (uid, nome, selecao_min, selecao_max, "
                                                "sync_pendente, eliminado) VALUES (?,?,?,?,0,0)")))
            return false;
        for (const QJsonValue &v : grupos) {
            const QJsonObject o = v.toObject();
            const QString uid = textoDe(o.value(QStringLiteral("uid")));
            if (uid.isEmpty())
                continue;
            const qint64 id = g.mapa.value(uid);
            const QVariant nome = nomeDe(o.value(QStringLiteral("nome")));
            const int min = jsonValorEstrito(o.value(QStringLiteral("selecao_min")));
            const int max = jsonValorEstrito(o.value(QStringLiteral("selecao_max")));
            if (id >= 1 && g.pendente.value(id)) {
                g.manter.insert(id);
                continue;
            }
            qint64 escrito = id;
            if (id >= 1) {
                atualiza.addBindValue(nome);
                atualiza.addBindValue(min);
                atualiza.addBindValue(max);
                atualiza.addBindValue(id);
                if (!executar(atualiza))
                    return false;
            } else {
                insere.addBindValue(uid);
                insere.addBindValue(nome);
                insere.addBindValue(min);
                insere.addBindValue(max);
                if (!executar(insere))
                    return false;
                escrito = insere.lastInsertId().toLongLong();
                g.mapa.insert(uid, escrito);
            }
            g.aplicados.insert(escrito);
            g.manter.insert(escrito);
        }
        return true;
    }

    // Groups neither sent nor pending here go.
    bool limparGrupos(const GruposPorUid &g)
    {
        if (!novaLista())
            return false;
        for (qint64 id : std::as_const(g.manter))
            if (!manter(id))
                return false;
        return limpar(g.manter.isEmpty() ? QStringLiteral("DELETE FROM grupos_opcoes WHERE sync_pendente = 0")
                                         : QStringLiteral("DELETE FROM grupos_opcoes WHERE sync_pendente = 0 AND id NOT IN (%1)"),
                      true);
    }

    // The options of the groups written now, replaced by those sent for them.
    bool substituirOpcoes(const QString &kO, const GruposPorUid &g)
    {
        QSqlQuery apaga(m_db);
        QSqlQuery opcao(m_db);
        if (!preparar(apaga, QStringLiteral("DELETE FROM opcoes_grupo_itens WHERE grupo_id = ?"))
            || !preparar(opcao, QStringLiteral("INSERT INTO opcoes_grupo_itens (grupo_id, nome, preco_extra, padrao, "
                                               "ordem) VALUES (?,?,?,?,?)")))
            return false;
        for (qint64 id : std::as_const(g.aplicados)) {
            apaga.addBindValue(id);
            if (!executar(apaga))
                return false;
        }
        const QJsonArray opcoes = array(kO);
        for (int i = 0; i < opcoes.size(); ++i) {
            const QJsonObject o = opcoes.at(i).toObject();
            const qint64 grupo = g.mapa.value(textoDe(o.value(QStringLiteral("grupo_uid"))));
            if (grupo < 1 || !g.aplicados.contains(grupo))
                continue;
            QVariant preco;
            QVariant padrao;
            QVariant ordem;
            if (!db_valorCatalogo(o.value(QStringLiteral("preco_extra")), T::Valor, preco))
                return recusar(kO, QStringLiteral("preco_extra"), i + 1);
            if (!db_valorCatalogo(o.value(QStringLiteral("padrao")), T::Inteiro, padrao))
                return recusar(kO, QStringLiteral("padrao"), i + 1);
            if (!db_valorCatalogo(o.value(QStringLiteral("ordem")), T::Inteiro, ordem))
                return recusar(kO, QStringLiteral("ordem"), i + 1);
            opcao.addBindValue(grupo);
            opcao.addBindValue(nomeDe(o.value(QStringLiteral("nome"))));
            opcao.addBindValue(preco.isNull() ? 0.0 : preco.toDouble());
            opcao.addBindValue(padrao.isNull() ? 0 : padrao.toInt());
            opcao.addBindValue(ordem.isNull() ? 0 : ordem.toInt());
            if (!executar(opcao))
                return false;
        }
        return true;
    }

    // Article links, replaced except those of articles pending here; a link
    // whose article or group is not here is passed over.
    bool substituirLigacoes(const QString &kL, const QHash<QString, qint64> &grupos)
    {
        QHash<QString, qint64> artigos;
        {
            QSqlQuery q(m_db);
            if (!q.exec(QStringLiteral("SELECT uid, id FROM artigos WHERE COALESCE(uid,'') <> '' "
                                       "AND COALESCE(sync_pendente,0) = 0"))) {
                m_erro = textoErroSql(q);
                return false;
            }
            while (q.next())
                artigos.insert(q.value(0).toString(), q.value(1).toLongLong());
        }
        if (!exec(QStringLiteral("DELETE FROM artigo_grupos_opcoes WHERE artigo_id NOT IN "
                                 "(SELECT id FROM artigos WHERE COALESCE(sync_pendente, 0) = 1)")))
            return false;
        QSqlQuery liga(m_db);
        if (!preparar(liga, QStringLiteral("INSERT INTO artigo_grupos_opcoes (artigo_id, grupo_id, ordem) VALUES (?,?,?)")))
            return false;
        const QJsonArray ligacoes = array(kL);
        for (int i = 0; i < ligacoes.size(); ++i) {
            const QJsonObject l = ligacoes.at(i).toObject();
            const qint64 artigo = artigos.value(textoDe(l.value(QStringLiteral("artigo_uid"))));
            const qint64 grupo = grupos.value(textoDe(l.value(QStringLiteral("grupo_uid"))));
            if (artigo < 1 || grupo < 1)
                continue;
            QVariant ordem;
            if (!db_valorCatalogo(l.value(QStringLiteral("ordem")), T::Inteiro, ordem))
                return recusar(kL, QStringLiteral("ordem"), i + 1);
            liga.addBindValue(artigo);
            liga.addBindValue(grupo);
            liga.addBindValue(ordem.isNull() ? 0 : ordem.toInt());
            if (!executar(liga))
                return false;
        }
        return true;
    }

    bool idMode(const QString &kO, const QString &kL)
    {
        return replicadoPorId(kO, colunasOpcoesId()) && replicadoPorId(kL, colunasLigacoesId());
    }

    // A JSON number holding a whole 32-bit value; anything else 0.
    static int jsonValorEstrito(const QJsonValue &v)
    {
        if (!v.isDouble())
            return 0;
        const double d = v.toDouble();
        if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::floor(d))
            return 0;
        return static_cast<int>(d);
    }

    // ---- full replacements ----
    bool substituir(const QString &chave, const QString &tabela, const QList<ColunaCatalogo> &colunas, bool vazioMantem)
    {
        if (!m_pacote.contains(chave))
            return true;
        const QJsonArray linhas = array(chave);
        if (vazioMantem && linhas.isEmpty())
            return true;
        if (!exec(QStringLiteral("DELETE FROM %1").arg(tabela)))
            return false;
        QStringList marcas;
        for (int i = 0; i < colunas.size(); ++i)
            marcas << QStringLiteral("?");
        QSqlQuery q(m_db);
        if (!preparar(q, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(tabela, db_nomesColunas(colunas).join(QLatin1Char(',')), marcas.join(QLatin1Char(',')))))
            return false;
        for (int i = 0; i < linhas.size(); ++i) {
            QVariantList valores;
            QString campo;
            if (!db_valoresCatalogo(linhas.at(i).toObject(), colunas, valores, campo))
                return recusar(tabela, campo, i + 1);
            for (const QVariant &v : valores)
                q.addBindValue(v);
            if (!executar(q))
                return false;
        }
        return true;
    }

    bool permissoes()
    {
        static const QList<ColunaCatalogo> c = {{"papel", T::Texto}, {"grupo", T::Texto}, {"permitido", T::Inteiro}};
        return substituir(QStringLiteral("papel_permissoes"), QStringLiteral("papel_permissoes"), c, false);
    }

    bool isencoes()
    {
        static const QList<ColunaCatalogo> c = {
            {"codigo", T::Texto}, {"mencao", T::Texto}, {"mencao_saft", T::Texto}, {"ordem", T::Inteiro}};
        return substituir(QStringLiteral("fiscal_isencoes"), QStringLiteral("fiscal_isencoes"), c, true);
    }

    bool etiquetas()
    {
        return substituir(QStringLiteral("etiqueta_modelos"), QStringLiteral("etiqueta_modelos"), colunasEtiquetas(), true);
    }

    bool clientes()
    {
        if (!m_pacote.contains(QStringLiteral("clientes")))
            return true;
        QSqlQuery atualiza(m_db);
        QSqlQuery insere(m_db);
        if (!preparar(atualiza, QStringLiteral("UPDATE clientes SET nome=?, morada=?, cod_postal=?, localidade=?, "
                                                  "telefone=?, email=?, limite_credito=?, ativo=?, sincronizado=1 "
                                                  "WHERE id=?"))
            || !preparar(insere, QStringLiteral("INSERT INTO clientes (nome, morada, cod_postal, localidade, telefone, "
                                                "email, limite_credito, ativo, contribuinte, sincronizado, sync_pendente) "
                                                "VALUES (?,?,?,?,?,?,?,?,?,1,0)")))
            return false;
        QList<ClienteCatalogo> aqui;
        const bool comPlano = m_plano && m_plano->temClientes;
        if (!comPlano) {
            // The stored customers by tax number, read once.
            QHash<QString, ClienteCatalogoLocal> locais;
            QSqlQuery q(m_db);
            q.setForwardOnly(true);
            q.prepare(sqlClientesLocais());
            q.addBindValue(kAntesDoPrimeiroId);
            if (q.exec())
                while (q.next()) {
                    const auto c = clienteLocalDe(q);
                    locais.insert(c.first, c.second);
                }
            Recusa r;
            if (!decidirClientes(array(QStringLiteral("clientes")), locais, aqui, r))
                return recusar(QStringLiteral("clientes"), r.campo, r.linha);
        }
        for (const ClienteCatalogo &c : comPlano ? m_plano->clientes : aqui) {
            if (EscritaPropria::ceder())
                return cedido();
            QSqlQuery &q = c.id >= 1 ? atualiza : insere;
            for (const QVariant &v : c.valores)
                q.addBindValue(v);
            q.addBindValue(c.id >= 1 ? QVariant(c.id) : QVariant(c.nif));
            if (!q.exec())
                qWarning().noquote() << "DB: pull de clientes — cliente da linha" << c.linha << "não gravado —"
                                     << textoErroSql(q);
        }
        return true;
    }

    QSqlDatabase m_db;
    const QJsonObject &m_pacote;
    QString &m_erro;
    QSqlQuery m_manter;
    const PlanoCatalogo *m_plano = nullptr;
    bool m_kept = false;
    DestinosCatalogo m_destinos;
    QHash<QString, LinhasCatalogoLocais> m_locais; // read by preparar, taken by each block
    QHash<QString, bool> m_lidos;
};

MarcaEscritaBd marcaEscrita(const QSqlDatabase &db)
{
    MarcaEscritaBd m;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PRAGMA data_version")) && q.next())
        m.versao = q.value(0).toLongLong();
    if (q.exec(QStringLiteral("SELECT total_changes()")) && q.next())
        m.alteracoes = q.value(0).toLongLong();
    return m;
}

// The stored rows the package needs, read on db from where leitura stopped,
// for up to msMaximo; true once all were read (or a read failed).
bool lerCatalogoLocal(const QSqlDatabase &db, const QJsonObject &pull, LeituraCatalogo &leitura, int msMaximo)
{
    QElapsedTimer relogio;
    relogio.start();
    if (!leitura.iniciada) {
        leitura.iniciada = true;
        leitura.marca = marcaEscrita(db);
        leitura.falhou = !leitura.marca.valida();
        for (const BlocoUid *b : todosBlocosUid())
            if (pull.contains(b->tabela))
                leitura.porLer << b->tabela;
        if (pull.contains(QStringLiteral("clientes")))
            leitura.porLer << QStringLiteral("clientes");
        leitura.ultimoId = kAntesDoPrimeiroId;
    }
    while (!leitura.falhou && !leitura.porLer.isEmpty()) {
        const QString tabela = leitura.porLer.first();
        const BlocoUid *b = blocoUidDe(tabela);
        QList<LinhaCatalogoLocal> *linhas = b ? &leitura.tabelas[tabela] : nullptr;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(b ? sqlLinhasLocais(*b) : sqlClientesLocais())) {
            leitura.falhou = true;
            break;
        }
        q.addBindValue(leitura.ultimoId);
        if (!q.exec()) {
            leitura.falhou = true;
            break;
        }
        int n = 0;
        bool resta = false;
        while (q.next()) {
            leitura.ultimoId = q.value(0).toLongLong();
            if (b)
                linhas->append(linhaLocalDe(q, *b));
            else
                leitura.clientes.append(clienteLocalDe(q));
            if ((++n & 63) == 0 && relogio.elapsed() >= msMaximo) {
                resta = true;
                break;
            }
        }
        if (resta)
            return false;
        leitura.porLer.removeFirst();
        leitura.ultimoId = kAntesDoPrimeiroId;
        if (!leitura.porLer.isEmpty() && relogio.elapsed() >= msMaximo)
            return false;
    }
    if (leitura.falhou)
        qWarning().noquote() << "DB: pull — leitura das linhas locais falhou; a comparação faz-se na transação.";
    return true;
}

} // namespace

MarcaEscritaBd DatabaseManager::syncMarcaEscrita() const
{
    return marcaEscrita(m_db);
}

bool DatabaseManager::syncLerCatalogoLocal(const QJsonObject &pull, LeituraCatalogo &leitura, int msMaximo)
{
    return lerCatalogoLocal(m_db, pull, leitura, msMaximo);
}

PlanoCatalogo DatabaseManager::syncPlanearCatalogo(const QJsonObject &pull, LeituraCatalogo leitura)
{
    PlanoCatalogo p;
    if (leitura.falhou || !leitura.marca.valida())
        return p;
    // Every table's rows first: a block's references land where the rows it
    // refers to will be, also those of a later block.
    QHash<QString, LinhasCatalogoLocais> todas;
    for (const BlocoUid *b : todosBlocosUid()) {
        if (!pull.contains(b->tabela))
            continue;
        LinhasCatalogoLocais &locais = todas[b->tabela];
        const QList<LinhaCatalogoLocal> lidas = leitura.tabelas.take(b->tabela);
        locais.porId.reserve(lidas.size());
        for (const LinhaCatalogoLocal &l : lidas)
            locais.guardar(l);
        if (referido(b->tabela, pull))
            p.destinos.insert(b->tabela, destinosBlocoUid(pull.value(b->tabela).toArray(), locais));
    }
    for (const BlocoUid *b : todosBlocosUid()) {
        if (!pull.contains(b->tabela))
            continue;
        LinhasCatalogoLocais locais = todas.take(b->tabela);
        Recusa r;
        if (!decidirBlocoUid(*b, pull.value(b->tabela).toArray(), locais, p.tabelas[b->tabela], r, p.destinos))
            return PlanoCatalogo(); // refused there too: the apply reports it
    }
    if (pull.contains(QStringLiteral("clientes"))) {
        QHash<QString, ClienteCatalogoLocal> locais;
        for (const auto &c : std::as_const(leitura.clientes))
            locais.insert(c.first, c.second);
        Recusa r;
        if (!decidirClientes(pull.value(QStringLiteral("clientes")).toArray(), locais, p.clientes, r))
            return PlanoCatalogo();
        p.temClientes = true;
    }
    p.marca = leitura.marca;
    p.valido = true;
    return p;
}

namespace {

std::function<void()> g_antesDeConfirmar;

} // namespace

void definirAntesDeConfirmarCatalogoParaTestes(std::function<void()> f)
{
    g_antesDeConfirmar = std::move(f);
}

namespace {

// The whole package applied on db in one transaction, all or nothing, which
// takes the write lock first; pronta is called once it is open (or could not
// be opened). With plano the blocks it compared write what it holds; without,
// they compare here. conferir: plano was made on db, and holds only when
// nothing was written there since (checked once the lock is held).
bool aplicarCatalogo(const QSqlDatabase &db, const QJsonObject &pull, const PlanoCatalogo *plano, bool conferir,
                     QString &erro, const std::function<void()> &pronta)
{
    TransacaoBd t(db);
    pronta();
    if (!t.aberta()) {
        erro = t.erro();
        return false;
    }
    if (plano && conferir && marcaEscrita(db) != plano->marca) {
        qInfo().noquote() << "DB: pull — dados alterados desde a comparação; comparação refeita na transação.";
        plano = nullptr;
    }
    QString falha;
    AplicacaoCatalogo a(db, pull, falha, plano);
    if (!a.preparar() || !a.blocosIniciais() || !a.blocosDispositivos() || !a.blocosRestantes()) {
        t.desfazer();
        erro = falha;
        return false;
    }

    // Settings, then the suppliers; the configuration pairs last.
    QList<QPair<QString, QVariant>> pares;
    if (pull.contains(QStringLiteral("autovenda_gt_global"))) {
        const QJsonValue gt = pull.value(QStringLiteral("autovenda_gt_global"));
        pares.append({QStringLiteral("autovenda_gt_global_json"),
                      gt.isObject() ? QVariant(QString::fromUtf8(QJsonDocument(gt.toObject()).toJson(QJsonDocument::Compact)))
                                    : QVariant()});
    }
    if (pull.contains(QStringLiteral("fornecedores")))
        db_syncAplicarFornecedores(db, pull.value(QStringLiteral("fornecedores")).toArray(),
                                   pull.value(QStringLiteral("fornecedores_completo")).toDouble() == 1.0
                                       || pull.value(QStringLiteral("fornecedores_completo")).toBool());
    if (pull.contains(QStringLiteral("armazens_rede")))
        pares.append({QStringLiteral("armazens_rede_json"),
                      QString::fromUtf8(QJsonDocument(armazensLimpos(pull.value(QStringLiteral("armazens_rede")).toArray()))
                                            .toJson(QJsonDocument::Compact))});
    if (pull.contains(QStringLiteral("config"))) {
        const QJsonArray lista = pull.value(QStringLiteral("config")).toArray();
        for (const QJsonValue &p : lista) {
            const QJsonObject o = p.toObject();
            const QJsonValue chave = o.value(QStringLiteral("chave"));
            const QJsonValue valor = o.value(QStringLiteral("valor"));
            // A key that goes into a request header must not carry another header.
            if (configEmCabecalho(chave.toString()) && !valorCabecalhoSeguro(valor.toString())) {
                erro = I18n::t(QStringLiteral("sync.erro_valor_controlo"), {{QStringLiteral("campo"), chave.toString()}});
                qWarning().noquote() << "DB: pull de config — valor recusado em" << chave.toString();
                return false;
            }
            pares.append({chave.isString() ? chave.toString() : QString(),
                          valor.isString() ? QVariant(textoSemControloLinhas(valor.toString())) : QVariant()});
        }
    }
    // A setting that cannot be written fails the apply.
    if (!db_escreverConfigs(db, pares, erro))
        return false;

    if (g_antesDeConfirmar)
        g_antesDeConfirmar();
    if (!t.confirmar()) {
        erro = t.erro();
        return false;
    }
    return true;
}

// Rows the apply writes with plano: what the plan holds for its tables and
// customers, every row of the other blocks; -1 without a plan (the apply then
// compares every row itself).
qint64 linhasAEscrever(const QJsonObject &pull, const PlanoCatalogo *plano)
{
    if (!plano)
        return -1;
    qint64 n = 0;
    for (auto it = pull.constBegin(); it != pull.constEnd(); ++it) {
        const auto planeada = plano->tabelas.constFind(it.key());
        if (planeada != plano->tabelas.constEnd())
            n += planeada->escritas.size() + planeada->retirar.size();
        else if (it.key() == QLatin1String("clientes") && plano->temClientes)
            n += plano->clientes.size();
        else if (it.value().isArray())
            n += it.value().toArray().size();
    }
    return n;
}

// Up to this many rows an apply is written here at once (tens of ms); more
// go to a connection of their own off the GUI thread.
constexpr qint64 kLinhasAplicarAqui = 1000;

// The plan made again on db, before the lock: the stored rows read and
// compared with the package there (a run after the apply gave way to the
// shop, which wrote in between). Not valid when a read failed.
PlanoCatalogo planoNaLigacao(const QSqlDatabase &db, const QJsonObject &pull)
{
    LeituraCatalogo leitura;
    lerCatalogoLocal(db, pull, leitura, std::numeric_limits<int>::max());
    return DatabaseManager::syncPlanearCatalogo(pull, std::move(leitura));
}

} // namespace

bool DatabaseManager::syncAplicarCatalogo(const QJsonObject &pull, QString &erro)
{
    return syncAplicarCatalogo(pull, PlanoCatalogo(), erro);
}

// The plan compared the package with the rows stored at its mark: it holds
// only if nothing was written since; otherwise compare again in the apply.
const PlanoCatalogo *DatabaseManager::planoEmVigor(const PlanoCatalogo &plano) const
{
    const bool comPlano = plano.valido && syncMarcaEscrita() == plano.marca;
    if (plano.valido && !comPlano)
        qInfo().noquote() << "DB: pull — dados alterados desde a comparação; comparação refeita na transação.";
    return comPlano ? &plano : nullptr;
}

bool DatabaseManager::syncAplicarCatalogo(const QJsonObject &pull, const PlanoCatalogo &plano, QString &erro)
{
    if (!aplicarCatalogo(m_db, pull, planoEmVigor(plano), false, erro, [] {}))
        return false;
    catalogoAplicado();
    return true;
}

void DatabaseManager::syncAplicarCatalogoEmFundo(const QJsonObject &pull, const PlanoCatalogo &plano, QObject *dono,
                                                 std::function<void(bool, const QString &)> fim)
{
    struct Resultado {
        bool ok = false;
        QString erro;
        int tentativas = 0;
    };
    auto r = std::make_shared<Resultado>();
    // Checked here, before the work takes the write lock: nothing written
    // by this connection can come in between (iniciar returns only then).
    const PlanoCatalogo *emVigor = planoEmVigor(plano);
    const qint64 linhas = linhasAEscrever(pull, emVigor);
    if (linhas >= 0 && linhas <= kLinhasAplicarAqui) {
        // A few rows: written here, as short as the thread's other work.
        QString erro;
        const bool ok = aplicarCatalogo(m_db, pull, emVigor, false, erro, [] {});
        if (ok)
            catalogoAplicado();
        QTimer::singleShot(0, dono, [fim = std::move(fim), ok, erro] { fim(ok, erro); });
        return;
    }
    qInfo().noquote() << "DB: pull —" << (linhas < 0 ? QStringLiteral("sem plano") : QString::number(linhas))
                      << "linha(s): aplicação numa ligação própria, fora do fio da janela.";
    auto copia = emVigor ? std::make_shared<const PlanoCatalogo>(*emVigor) : nullptr;
    const QString ligacao = m_db.connectionName();
    // Owned by this manager, not by dono: a committed catalogue refreshes the
    // caches even when dono has gone meanwhile; only fim needs dono.
    EmFundo::lancar(
        this, EmFundo::escrita(m_db, I18n::t(QStringLiteral("sync.ocupante_catalogo"))),
        [r, pull, copia, ligacao](const QSqlDatabase &bd) {
            // The first run writes the plan checked here; one after the apply
            // gave way to the shop compares again first, before the lock.
            r->erro.clear();
            if (r->tentativas++ == 0 || bd.connectionName() == ligacao) {
                r->ok = aplicarCatalogo(bd, pull, copia.get(), false, r->erro, EmFundo::pronta);
                return;
            }
            const PlanoCatalogo plano = planoNaLigacao(bd, pull);
            r->ok = aplicarCatalogo(bd, pull, plano.valido ? &plano : nullptr, true, r->erro, EmFundo::pronta);
        },
        [this, r, vivo = QPointer<QObject>(dono), fim = std::move(fim)] {
            if (r->ok)
                catalogoAplicado();
            if (vivo)
                fim(r->ok, r->erro);
        });
}

void DatabaseManager::catalogoAplicado()
{
    // The next sale reads articles and zones afresh; fiscal state from the new settings.
    m_sdrCarregadoEm = 0;
    m_sdrZonaEm = 0;
    m_sdrZonaMesaId = 0;
    AppFiscal::carregar(this);
    emit catalogoAlterado();
}
