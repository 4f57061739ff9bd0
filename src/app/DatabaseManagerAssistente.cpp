/*
 * Stores the answers of the first-run wizard in one transaction, so that a shop is set up whole or
 * not at all. The answers are checked before the transaction opens, and a refusal there has
 * nothing to undo. After that the language, fiscal module, shop fields, administrator and zones
 * are written in turn, and a failure leaves through falhar, which rolls back. The caller gets the
 * reason in erro and, where one applies, the wizard step to return to in passo.
 */
#include "db/DatabaseManager.h"

#include "app/DadosAssistente.h"
#include "db/CorrerSql.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "fiscal/ModuloFiscal.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "operadores/RegrasPin.h"
#include "sala/ZonasMesas.h"
#include "sala/ZonasMesasIniciais.h"
#include "db/DbUid.h"

#include <QSqlQuery>
#include <QVariant>

// The PIN is only ever bound as a value: never put into SQL text, logs or error texts.

bool DatabaseManager::aplicarAssistenteInicial(const DadosAssistente &dados, QString &erro, PassoAssistente &passo)
{
    // Runs before the network role is taken up: always on the local database.
    erro.clear();
    // Stays Nenhum for a refusal that belongs to no single step, such as a failed commit.
    passo = PassoAssistente::Nenhum;

    if (configStr(QStringLiteral("setup_concluido"), QStringLiteral("0")) == QLatin1String("1")) {
        erro = QStringLiteral("O assistente de primeiro arranque já foi concluído — operação bloqueada.");
        return false;
    }
    const QString modulo = moduloFiscalNormalizado(dados.moduloFiscal);
    // An empty module after normalising counts as an invalid choice, and what is stored later is
    // the normalised value.
    if (!I18n::idiomasDisponiveis().contains(dados.idioma) || modulo.isEmpty()) {
        erro = QStringLiteral("Assistente: idioma ou módulo fiscal inválido.");
        return false;
    }
    const QString nome = textoSemControlo(dados.adminNome).trimmed();
    const QString pin = dados.adminPin.trimmed();
    if (nome.isEmpty()) {
        passo = PassoAssistente::Administrador;
        erro = I18n::t(QStringLiteral("erro.nome_obrigatorio"));
        return false;
    }
    // recusa holds a text key, not the text itself. A refusal of the PIN's form comes before the
    // one for a weak PIN, and I18n::t turns the chosen key into words.
    if (const QString recusa = RegrasPin::recusaForma(pin); !recusa.isEmpty() || RegrasPin::fraco(pin)) {
        passo = PassoAssistente::Administrador;
        erro = I18n::t(recusa.isEmpty() ? QStringLiteral("erro.pin_fraco") : recusa);
        return false;
    }
    for (const auto &z : dados.zonas) {
        if (textoSemControlo(z.first).trimmed().isEmpty() || z.second < 0) {
            passo = PassoAssistente::Zonas;
            erro = I18n::t(QStringLiteral("erro.nome_obrigatorio"));
            return false;
        }
    }

    TransacaoBd transacao(m_db);
    if (!transacao.aberta()) {
        erro = transacao.erro();
        qWarning().noquote() << QStringLiteral("DB: assistente — transação não iniciada:") << erro;
        return false;
    }
    // Undone before the language is reloaded, so the stored one comes back.
    auto falhar = [&](PassoAssistente p) {
        // Callers must fill erro first, because it is read here for the last error and the log.
        // The false result lets them leave in one statement.
        transacao.desfazer();
        I18n::carregarIdioma(this);
        passo = p;
        definirUltimoErro(erro);
        qWarning().noquote() << QStringLiteral("DB: assistente — nada gravado:") << erro;
        return false;
    };
    // A key already in config gets the new value and a new key is inserted, so it does not matter
    // which rows were there before. This relies on chave being unique.
    const QString upsert = QStringLiteral("INSERT INTO config (chave, valor) VALUES (?, ?) "
                                          "ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor");
    auto gravarConfig = [&](const QString &chave, const QString &valor) {
        QSqlQuery q(m_db);
        return correrSql(q, upsert, {chave, valor}, erro);
    };

    // The chosen language first, so that the texts of any refusal below come in it.
    if (!gravarConfig(QStringLiteral("idioma"), dados.idioma))
        return falhar(PassoAssistente::Nenhum);
    I18n::carregarIdioma(this);
    if (!gravarConfig(QStringLiteral("fiscal_modulo"), modulo))
        return falhar(PassoAssistente::Nenhum);
    for (const auto &campo : dados.loja) {
        // The keys come from the caller. The prefix lets loja_nome through but keeps this loop
        // from overwriting other settings, such as setup_concluido.
        if (!campo.first.startsWith(QLatin1String("loja_"))) {
            erro = QStringLiteral("Assistente: campo da loja inválido.");
            return falhar(PassoAssistente::Nenhum);
        }
        if (!gravarConfig(campo.first, textoSemControlo(campo.second).trimmed()))
            return falhar(PassoAssistente::Nenhum);
    }

    // The administrator takes the place of the first user by name (the seeded manager).
    int adminId = 0;
    {
        QSqlQuery q(m_db);
        // The id settles ties between equal names, so the same user is picked each time. With no
        // users adminId stays 0, which selects the INSERT below.
        if (!correrSql(q, QStringLiteral("SELECT id FROM utilizadores ORDER BY nome, id LIMIT 1"), {}, erro))
            return falhar(PassoAssistente::Administrador);
        if (q.next())
            adminId = q.value(0).toInt();
    }
    {
        QSqlQuery q(m_db);
        // The row about to be changed is left out, so an administrator who keeps the present PIN
        // does not clash with himself.
        if (!correrSql(q, QStringLiteral("SELECT 1 FROM utilizadores WHERE pin_code = ? AND id <> ? LIMIT 1"),
                    {pin, adminId}, erro))
            return falhar(PassoAssistente::Administrador);
        if (q.next()) {
            erro = I18n::t(QStringLiteral("erro.pin_em_uso"));
            return falhar(PassoAssistente::Administrador);
        }
    }
    {
        QSqlQuery q(m_db);
        // The right-hand sides of the UPDATE see the old row, so pin_alterar compares the new PIN
        // with the stored one although pin_code is set in the same statement. An unchanged PIN
        // keeps its flag and a changed one sets it to 1. A uid already there is kept. The bound
        // values follow the question marks, so pin comes twice in the UPDATE, and the INSERT takes
        // pin before the language.
        const bool ok = adminId > 0
            ? correrSql(q, QStringLiteral(
                         "UPDATE utilizadores SET nome = ?, idioma = ?, ativo = 1, usa_pos = 1, gestor_pos = 1, "
                         "super_user = 1, papel = 'admin', sync_pendente = 1, "
                         "pin_alterar = CASE WHEN pin_code = ? THEN COALESCE(pin_alterar, 0) ELSE 1 END, "
                         "pin_code = ?, uid = COALESCE(NULLIF(uid, ''), ?) WHERE id = ?"),
                     {nome, dados.idioma, pin, pin, db_novoUid(), adminId}, erro)
            : correrSql(q, QStringLiteral(
                         "INSERT INTO utilizadores (nome, pin_code, idioma, ativo, usa_pos, gestor_pos, super_user, "
                         "papel, uid, sync_pendente, pin_alterar) VALUES (?, ?, ?, 1, 1, 1, 1, 'admin', ?, 1, 1)"),
                     {nome, pin, dados.idioma, db_novoUid()}, erro);
        if (!ok)
            return falhar(PassoAssistente::Administrador);
        // An UPDATE that matches no row is not an SQL error, so the row count is what shows that
        // the administrator was written.
        if (adminId > 0 && q.numRowsAffected() != 1) {
            erro = QStringLiteral("Assistente: o utilizador %1 não foi atualizado.").arg(adminId);
            return falhar(PassoAssistente::Administrador);
        }
    }

    // Zones and tables replace the seeded ones, by the one layout routine.
    {
        QList<ZonaInicial> zonas;
        for (const auto &z : dados.zonas)
            zonas << ZonaInicial{z.first, z.second};
        // Given m_db, the layout is written on the connection that holds the open transaction, so
        // falhar can undo it with the rest.
        if (const Feito gravado = gravarZonasMesasIniciais(m_db, zonas); !gravado) {
            erro = gravado.erro();
            return falhar(PassoAssistente::Zonas);
        }
    }

    // Written in the same transaction as the data it vouches for: after a rollback the flag is not
    // set and the wizard can run again.
    if (!gravarConfig(QStringLiteral("setup_concluido"), QStringLiteral("1")))
        return falhar(PassoAssistente::Nenhum);
    if (!transacao.confirmar()) {
        erro = db_erroGravar(transacao.erro());
        return falhar(PassoAssistente::Nenhum);
    }
    qInfo().noquote() << QStringLiteral("DB: assistente de primeiro arranque concluído (%1 zona(s)).")
                             .arg(dados.zonas.size());
    return true;
}
