/*
 * Serves the fiscal settings that QML reads and changes: the active module, the company's data,
 * the language, and lookups of currency, VAT and brand. The module and company setters write
 * through configSet and then call AppFiscal::carregar, because the lookups are answered by
 * AppFiscal and not by a query here. Both setters refuse on a terminal, and the module is also
 * locked once a document exists. They answer with a map that holds ok and, on failure, erro.
 */
#include "db/DatabaseManager.h"

#include "fiscal/AppFiscal.h"
#include "fiscal/ModuloFiscal.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"

#include <QDebug>
#include <QSqlQuery>
#include <QtGlobal>

namespace {

// The erro key exists only when ok is false, so callers test ok first.
QVariantMap resultado(bool ok, const QString &erro = QString())
{
    QVariantMap r;
    r.insert(QStringLiteral("ok"), ok);
    if (!ok)
        r.insert(QStringLiteral("erro"), erro);
    return r;
}

} // namespace

bool DatabaseManager::contarDocumentos()
{
    // Only whether a row exists matters; EXISTS stops at the first row.
    // A count that cannot be read keeps the fiscal module locked.
    QSqlQuery q(m_db);
    if (!executarSql(q, QStringLiteral("SELECT EXISTS (SELECT 1 FROM docs)")) || !q.next())
        return true;
    return q.value(0).toInt() > 0;
}

QVariantMap DatabaseManager::moduloFiscalInfoQml()
{
    QVariantMap r;
    r.insert(QStringLiteral("atual"), moduloFiscal());
    // On a terminal the || stops at m_terminal, so docs is not queried.
    r.insert(QStringLiteral("bloqueado"), m_terminal || contarDocumentos());
    r.insert(QStringLiteral("terminal"), m_terminal);
    return r;
}

QVariantMap DatabaseManager::definirModuloFiscalQml(const QString &modulo)
{
    // The lock is tested again at the moment of writing, since a document may have been issued
    // after moduloFiscalInfoQml was read. This refusal is the fixed word "bloqueado", not a
    // translated text like the others.
    if (m_terminal || contarDocumentos())
        return resultado(false, QStringLiteral("bloqueado"));
    const QString normalizado = moduloFiscalNormalizado(modulo);
    if (normalizado.isEmpty())
        return resultado(false, I18n::t(QStringLiteral("fis.modulo_desconhecido_erro"),
                                        {{QStringLiteral("modulo"), modulo.trimmed()}}));
    const bool gravou = configSet(QStringLiteral("fiscal_modulo"), normalizado);
    AppFiscal::carregar(this);
    if (!gravou) {
        qWarning() << "Fiscal: falha ao gravar o módulo fiscal";
        return resultado(false, I18n::t(QStringLiteral("pagamento.erro_gravar_titulo")));
    }
    return resultado(true);
}

QVariantMap DatabaseManager::guardarDadosEmpresaQml(const QVariantMap &dados)
{
    if (m_terminal)
        return resultado(false, I18n::t(QStringLiteral("gestao.config_geral_terminal_aviso")));

    // All given fields are stored together or none is.
    TransacaoBd transacao(m_db);
    // If the transaction did not open, the loop stops before its first write and the failure path
    // below runs.
    bool gravou = transacao.aberta();
    for (const QString &chave : AppFiscal::chavesLoja()) {
        if (!gravou)
            break;
        // A key missing from dados keeps its stored value, while one that is present but blank is
        // stored as empty text.
        if (!dados.contains(chave))
            continue;
        QString valor = dados.value(chave).toString().trimmed();
        // Inner spaces go too: " 123 456 789 " is stored as "123456789".
        if (chave == QLatin1String("nif"))
            valor.remove(QLatin1Char(' '));
        if (!configSet(QStringLiteral("loja_") + chave, valor)) {
            gravou = false;
            break;
        }
    }
    if (gravou)
        gravou = transacao.confirmar();
    else
        transacao.desfazer(); // before the shop's data is read again
    AppFiscal::carregar(this);
    if (!gravou) {
        qWarning() << "Fiscal: falha ao gravar os dados da empresa";
        return resultado(false, I18n::t(QStringLiteral("pagamento.erro_gravar_titulo")));
    }
    return resultado(true);
}

bool DatabaseManager::definirIdiomaGlobalQml(const QString &codigo)
{
    I18n::definirIdiomaGlobal(this, codigo);
    return true;
}

QString DatabaseManager::moedaQml()
{
    return AppFiscal::moeda();
}

QString DatabaseManager::moedaSufQml()
{
    return AppFiscal::moedaSufixo();
}

double DatabaseManager::taxaIvaPorCodigoQml(const QString &codigo)
{
    return AppFiscal::taxaPorCodigo(codigo);
}

QVariantList DatabaseManager::categoriasIvaQml()
{
    QVariantList lista;
    for (const CategoriaIva &c : AppFiscal::categoriasIva()) {
        QVariantMap m;
        m.insert(QStringLiteral("codigo"), c.codigo);
        m.insert(QStringLiteral("descricao"), c.descricao);
        m.insert(QStringLiteral("taxa"), c.taxa);
        lista << m;
    }
    return lista;
}

// A reason is required only under module PT and for a zero rate. An empty code is looked up as
// "normal", so a line without a code is judged by that rate.
bool DatabaseManager::ivaCodigoExigeMotivoQml(const QString &ivaCodigo)
{
    if (AppFiscal::modulo() != QLatin1String("PT"))
        return false;
    const QString codigo = ivaCodigo.isEmpty() ? QStringLiteral("normal") : ivaCodigo;
    return qAbs(AppFiscal::taxaPorCodigo(codigo)) <= 1e-12;
}

QString DatabaseManager::marcaQml()
{
    return AppFiscal::marca();
}
