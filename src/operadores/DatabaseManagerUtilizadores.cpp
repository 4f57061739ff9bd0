#include "db/DatabaseManager.h"

#include "db/CorrerSql.h"
#include "db/ErroSql.h"
#include "db/EscritaBd.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "operadores/LimitadorTentativas.h"
#include "operadores/RegrasPin.h"
#include "operadores/RegrasUtilizador.h"
#include "operadores/UtilizadorGestao.h"
#include "sala/DbSala.h"
#include "db/DbUid.h"

#include <QChar>
#include <QDebug>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString kEntidade = QStringLiteral("utilizador");

QVariant textoOuNulo(const QString &t)
{
    return t.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t);
}

// The stored row of an existing user, as the save compares it.
struct Guardado {
    bool lido = false; // the read ran (a missing row reads as not existing)
    bool existe = false;
    QString nome, email, pin, idioma, papel, zonas;
    bool ativo = false, usaPos = false, gestor = false, super = false;
};

Guardado lerGuardado(const QSqlDatabase &db, int id, QString &erro)
{
    Guardado g;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT nome, COALESCE(email,''), COALESCE(pin_code,''), COALESCE(idioma,''), "
                                  "COALESCE(papel,''), COALESCE(zonas_acesso,''), ativo, usa_pos, gestor_pos, "
                                  "super_user FROM utilizadores WHERE id = ?"))) {
        erro = textoErroSql(q);
        return g;
    }
    q.addBindValue(id);
    if (!q.exec()) {
        erro = textoErroSql(q);
        return g;
    }
    g.lido = true;
    if (!q.next())
        return g;
    g.existe = true;
    g.nome = q.value(0).toString();
    g.email = q.value(1).toString();
    g.pin = q.value(2).toString();
    g.idioma = q.value(3).toString();
    g.papel = q.value(4).toString();
    g.zonas = q.value(5).toString();
    g.ativo = q.value(6).toInt() == 1;
    g.usaPos = q.value(7).toInt() == 1;
    g.gestor = q.value(8).toInt() == 1;
    g.super = q.value(9).toInt() == 1;
    return g;
}

// The shop keeps at least one active super user: refused (key or the
// database's text) when g is the last one and would stop being one. A count
// that cannot be made refuses.
QString recusaUltimoSuper(const QSqlDatabase &db, int id, const Guardado &g, bool continuaSuper, bool continuaAtivo)
{
    if (!g.super || !g.ativo || (continuaSuper && continuaAtivo))
        return QString();
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT COUNT(*) FROM utilizadores WHERE super_user = 1 AND ativo = 1 AND id <> ?")))
        return textoErroSql(q);
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return textoErroSql(q);
    return q.value(0).toInt() > 0 ? QString() : I18n::t(QStringLiteral("erro.ultimo_super_user"));
}

// Whether a user other than id (only an active one with soAtivos) holds the
// stored PIN pin, in emUso; false with erro when it cannot be read.
bool pinDeOutroUtilizador(const QSqlDatabase &db, const QString &pin, int id, bool soAtivos, bool &emUso,
                          QString &erro)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT 1 FROM utilizadores WHERE pin_code = ? AND id <> ?%1 LIMIT 1")
                       .arg(soAtivos ? QStringLiteral(" AND ativo = 1") : QString()))) {
        erro = textoErroSql(q);
        return false;
    }
    q.addBindValue(pin);
    q.addBindValue(id);
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    emUso = q.next();
    return true;
}

// Why a user kept with pin may not be active (the text of "erro.pin_em_uso",
// or the database's), empty when no other active user holds it.
QString recusaPinDeOutroAtivo(const QSqlDatabase &db, const QString &pin, int id)
{
    bool emUso = false;
    QString erro;
    if (!pinDeOutroUtilizador(db, pin, id, true, emUso, erro))
        return erro;
    return emUso ? I18n::t(QStringLiteral("erro.pin_em_uso")) : QString();
}

// A role granting a group the editor lacks would hand out more than he holds
// (no rule, or an empty role, grants): its refusal, or the database's text;
// empty when allowed.
QString recusaPapel(const QSqlDatabase &db, int editorId, const QString &papel)
{
    QSqlQuery q(db);
    bool ok = q.prepare(QStringLiteral(
        "SELECT COUNT(*) FROM papel_permissoes e WHERE e.permitido = 0 "
        "AND e.papel = (SELECT COALESCE(papel, '') FROM utilizadores WHERE id = ?) "
        "AND NOT EXISTS (SELECT 1 FROM papel_permissoes t WHERE t.papel = ? AND t.grupo = e.grupo "
        "AND t.permitido = 0)"));
    if (ok) {
        q.addBindValue(editorId);
        q.addBindValue(papel);
        ok = q.exec() && q.next();
    }
    if (!ok)
        return textoErroSql(q);
    return q.value(0).toInt() > 0 ? I18n::t(QStringLiteral("erro.papel_nao_permitido")) : QString();
}

// The names of the fields a save changed, for the audit trail; never a PIN.
QStringList camposAlterados(const Guardado &antes, const Guardado &depois, bool pinAlterado, bool comZonas)
{
    QStringList campos;
    const auto marcar = [&campos](bool mudou, const char *campo) {
        if (mudou)
            campos << QString::fromLatin1(campo);
    };
    marcar(depois.nome != antes.nome, "nome");
    marcar(depois.email != antes.email, "email");
    marcar(pinAlterado, "pin");
    marcar(depois.idioma != antes.idioma, "idioma");
    marcar(depois.ativo != antes.ativo, "ativo");
    marcar(depois.usaPos != antes.usaPos, "usa_pos");
    marcar(depois.gestor != antes.gestor, "gestor_pos");
    marcar(depois.super != antes.super, "super_user");
    marcar(depois.papel != antes.papel, "papel");
    marcar(comZonas && depois.zonas != antes.zonas, "zonas_acesso");
    return campos;
}

// A refusal: erro takes the key's text.
bool recusar(QString &erro, const QString &chave)
{
    erro = I18n::t(chave);
    return false;
}

// The fields a save writes, as the form gave them cleaned.
struct Formulario {
    QString nome, pin, email, idioma, papel;
};

// What is wrong with the form itself (a key), read from nothing stored; empty
// when it may be saved as far as it alone tells.
QString recusaFormulario(const UtilizadorGestao &u, Formulario &f)
{
    f.nome = textoSemControlo(u.nome).trimmed();
    if (f.nome.isEmpty())
        return QStringLiteral("erro.nome_obrigatorio");
    f.pin = u.pin_code.trimmed();
    if (!f.pin.isEmpty() && !RegrasPin::soAlgarismos(f.pin))
        return QStringLiteral("erro.pin_numerico");
    if (f.pin.size() > RegrasPin::kTamanhoPin)
        return QStringLiteral("erro.pin_comprido");
    f.email = textoSemControlo(u.email).trimmed();
    if (!f.email.isEmpty() && !RegrasUtilizador::emailValido(f.email))
        return QStringLiteral("erro.email_invalido");
    f.idioma = textoSemControlo(u.idioma).trimmed();
    f.papel = textoSemControlo(u.papel).trimmed();
    return QString();
}

// The rules on the stored users that a save of u (stored as antes) keeps,
// with the PIN it stores: the refusal (a text), or empty. Read under the
// save's write lock.
QString recusaGuardas(DatabaseManager &db, const UtilizadorGestao &u, const Guardado &antes, int editorId,
                      const Formulario &f, bool pinAlterado, const QString &pinGravar)
{
    const QSqlDatabase ligacao = db.ligacao();
    const bool editorSuper = db.operadorEhSuperUser(editorId);
    if (!editorSuper && (u.super_user || antes.super))
        return I18n::t(QStringLiteral("gestao.config_util_super_admin_aviso"));
    if (const QString r = recusaUltimoSuper(ligacao, u.id, antes, u.super_user, u.ativo); !r.isEmpty())
        return r;
    if (pinGravar.isEmpty())
        return I18n::t(QStringLiteral("erro.pin_obrigatorio"));
    if (pinAlterado && db.segurancaReforcada() && f.pin.size() != RegrasPin::kTamanhoPin)
        return I18n::t(QStringLiteral("erro.pin_tamanho"));
    // A kept PIN was never checked against the others: a user made active
    // again must not share it with another active user (one PIN, one user).
    if (!pinAlterado && u.ativo)
        if (const QString r = recusaPinDeOutroAtivo(ligacao, pinGravar, u.id); !r.isEmpty())
            return r;
    if (!editorSuper && (u.id < 1 || f.papel != antes.papel))
        return recusaPapel(ligacao, editorId, f.papel);
    return QString();
}

// Writes u's row (a new one when id < 1) with the form's fields and the PIN
// to store; id takes the row's id.
bool escreverUtilizador(EscritaBd &e, const QSqlDatabase &db, const UtilizadorGestao &u, const Formulario &f,
                        const QString &pinGravar, bool pinAlterado, int &id)
{
    const bool novo = u.id < 1;
    id = u.id;
    QVariantList valores{f.nome,         textoOuNulo(f.email),  pinGravar,
                         textoOuNulo(f.idioma), u.ativo ? 1 : 0, u.usa_pos ? 1 : 0,
                         u.gestor_pos ? 1 : 0,  u.super_user ? 1 : 0, textoOuNulo(f.papel)};
    QSqlQuery q(db);
    if (novo) {
        if (!e.correr(q,
                      QStringLiteral("INSERT INTO utilizadores (nome, email, pin_code, idioma, ativo, usa_pos, "
                                     "gestor_pos, super_user, papel, uid, sync_pendente, pin_alterar) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)"),
                      valores << db_novoUid() << (pinAlterado ? 1 : 0)))
            return false;
        id = q.lastInsertId().toInt();
    } else if (!e.correr(QStringLiteral("UPDATE utilizadores SET nome=?, email=?, pin_code=?, idioma=?, ativo=?, "
                                        "usa_pos=?, gestor_pos=?, super_user=?, papel=?, sync_pendente=1 WHERE id=?"),
                         valores << id)
               || (pinAlterado
                   && !e.correr(QStringLiteral("UPDATE utilizadores SET pin_alterar = ? WHERE id = ?"), {1, id}))) {
        return false;
    }
    if (u.zonas_definidas) {
        QSqlQuery z(db);
        QString falha;
        if (!correrSql(z, QStringLiteral("UPDATE utilizadores SET zonas_acesso = ? WHERE id = ?"),
                       {db_zonasParaTexto(u.zonas_acesso), id}, falha))
            qWarning().noquote() << "DB: gravar zonas_acesso falhou —" << falha;
    }
    return true;
}

} // namespace

QList<UtilizadorGestao> DatabaseManager::listarUtilizadores()
{
    QList<UtilizadorGestao> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!executarSql(q, QStringLiteral(
            "SELECT id, nome, email, idioma, ativo, usa_pos, gestor_pos, super_user, papel, zonas_acesso, "
            "CASE WHEN COALESCE(pin_code, '') <> '' THEN 1 ELSE 0 END FROM utilizadores ORDER BY nome")))
        return r;
    while (q.next()) {
        UtilizadorGestao u;
        u.id = q.value(0).toInt();
        u.nome = q.value(1).toString();
        u.email = q.value(2).toString();
        u.idioma = q.value(3).toString();
        u.ativo = q.value(4).toInt() != 0;
        u.usa_pos = q.value(5).toInt() != 0;
        u.gestor_pos = q.value(6).toInt() != 0;
        u.super_user = q.value(7).toInt() != 0;
        u.papel = q.value(8).toString();
        u.zonas_acesso = db_zonasDeTexto(q.value(9).toString());
        u.zonas_definidas = true;
        u.tem_pin = q.value(10).toInt() != 0;
        r.append(u);
    }
    return r;
}

bool DatabaseManager::gestaoSalvarUtilizador(UtilizadorGestao &u, int editorId, QString &erro)
{
    if (modoTerminal())
        return recusar(erro, QStringLiteral("tabelas.so_servidor"));
    Formulario f;
    if (const QString chave = recusaFormulario(u, f); !chave.isEmpty())
        return recusar(erro, chave);
    // Each "in use" answer tells the editor another user's PIN: limited per editor.
    if (!m_limitadorPinUtilizadores)
        m_limitadorPinUtilizadores = std::make_unique<LimitadorTentativas>();
    const QString limitado = QString::number(editorId);
    if (!f.pin.isEmpty()) {
        if (const qint64 espera = m_limitadorPinUtilizadores->esperaMs(limitado); espera > 0) {
            erro = I18n::t(QStringLiteral("login.aguardar"), {{QStringLiteral("segundos"), (espera + 999) / 1000}});
            return false;
        }
    }

    // Every rule below reads users another writer may change (a catalogue
    // pull, a terminal's request): read and written under one write lock.
    EscritaBd e(m_db, erro, [this](const QString &texto) { definirUltimoErro(texto); },
                QStringLiteral("utilizador_gravar"));
    if (!e.aberta())
        return false;
    if (!operadorPodeGerirUtilizadores(editorId))
        return recusar(erro, QStringLiteral("perm.negado_msg"));
    const bool novo = u.id < 1;
    // The guards below read the stored user: a read that fails refuses.
    Guardado antes;
    if (!novo) {
        antes = lerGuardado(m_db, u.id, erro);
        if (!antes.lido)
            return e.falhar(erro);
    }
    if (!f.pin.isEmpty()) {
        bool emUso = false;
        if (!pinDeOutroUtilizador(m_db, RegrasPin::formaGuardada(f.pin), novo ? 0 : u.id, false, emUso, erro))
            return e.falhar(erro);
        if (emUso) {
            // The refusal is recorded, nothing else.
            e.desfazer();
            m_limitadorPinUtilizadores->registarFalha(limitado);
            auditoriaGravarQml(QStringLiteral("utilizador_pin_em_uso"), editorId, kEntidade, novo ? 0 : u.id,
                               QString(), QString(), QStringLiteral("PIN já usado por outro utilizador"));
            return recusar(erro, QStringLiteral("erro.pin_em_uso"));
        }
    }
    const bool pinAlterado = !f.pin.isEmpty() && !(antes.existe && RegrasPin::confere(antes.pin, f.pin));
    const QString pinGravar = pinAlterado ? RegrasPin::formaGuardada(f.pin) : antes.pin;
    if (const QString recusa = recusaGuardas(*this, u, antes, editorId, f, pinAlterado, pinGravar);
        !recusa.isEmpty()) {
        erro = recusa;
        return false;
    }

    int id = 0;
    if (!escreverUtilizador(e, m_db, u, f, pinGravar, pinAlterado, id))
        return false;
    // The audit line goes with the change it records.
    if (novo) {
        auditoriaGravarQml(QStringLiteral("utilizador_criado"), editorId, kEntidade, id, QString(), f.nome, QString());
    } else {
        const Guardado depois = {true, true, f.nome, f.email, QString(), f.idioma, f.papel,
                                 db_zonasParaTexto(u.zonas_acesso), u.ativo, u.usa_pos, u.gestor_pos, u.super_user};
        const QStringList campos = camposAlterados(antes, depois, pinAlterado, u.zonas_definidas);
        if (!campos.isEmpty())
            auditoriaGravarQml(QStringLiteral("utilizador_alterado"), editorId, kEntidade, id, QString(), QString(),
                               campos.join(QLatin1Char(',')));
    }
    return e.confirmar();
}

bool DatabaseManager::gestaoEliminarUtilizador(int id, int editorId, QString &erro)
{
    if (modoTerminal())
        return recusar(erro, QStringLiteral("tabelas.so_servidor"));
    // Still logged in, he would keep every right of a user that no longer exists.
    if (id == editorId)
        return recusar(erro, QStringLiteral("erro.utilizador_proprio"));
    // The last super user and an open drawer are read under the delete's write lock.
    EscritaBd e(m_db, erro, [this](const QString &texto) { definirUltimoErro(texto); },
                QStringLiteral("utilizador_eliminar"));
    if (!e.aberta())
        return false;
    if (!operadorPodeGerirUtilizadores(editorId))
        return recusar(erro, QStringLiteral("perm.negado_msg"));
    const Guardado alvo = lerGuardado(m_db, id, erro);
    if (!alvo.lido)
        return e.falhar(erro);
    if (alvo.super && !operadorEhSuperUser(editorId))
        return recusar(erro, QStringLiteral("gestao.config_util_super_admin_aviso"));
    if (const QString r = recusaUltimoSuper(m_db, id, alvo, false, false); !r.isEmpty()) {
        erro = r;
        return false;
    }
    {
        QSqlQuery q(m_db);
        if (!e.correr(q, QStringLiteral("SELECT 1 FROM caixa_sessao WHERE estado = 'aberta' AND operador_abertura = ?"),
                      {id}))
            return false;
        if (q.next())
            return recusar(erro, QStringLiteral("erro.operador_caixa_aberta"));
    }
    QSqlQuery apagar(m_db);
    if (!e.correr(apagar, QStringLiteral("DELETE FROM utilizadores WHERE id = ?"), {id}))
        return false;
    // Removed meanwhile (another station, a pull): nothing was deleted here.
    if (apagar.numRowsAffected() < 1)
        return recusar(erro, QStringLiteral("erro.eliminado_entretanto"));
    if (alvo.existe)
        auditoriaGravarQml(QStringLiteral("utilizador_eliminado"), editorId, kEntidade, id, alvo.nome, QString(),
                           QString());
    return e.confirmar();
}

QVariantList DatabaseManager::listarUtilizadoresQml()
{
    QVariantList r;
    const QString pontos(4, QChar(0x2022));
    for (const UtilizadorGestao &u : listarUtilizadores())
        r.append(QVariantMap{{QStringLiteral("id"), u.id},
                             {QStringLiteral("nome"), u.nome},
                             {QStringLiteral("email"), u.email},
                             {QStringLiteral("pin_code"), u.tem_pin ? pontos : QString()},
                             {QStringLiteral("idioma"), u.idioma},
                             {QStringLiteral("ativo"), u.ativo},
                             {QStringLiteral("usa_pos"), u.usa_pos},
                             {QStringLiteral("gestor_pos"), u.gestor_pos},
                             {QStringLiteral("super_user"), u.super_user},
                             {QStringLiteral("papel"), u.papel},
                             {QStringLiteral("zonas_acesso"), db_zonasParaTexto(u.zonas_acesso)}});
    return r;
}

QVariantMap DatabaseManager::gestaoSalvarUtilizadorQml(int id, const QString &nome, const QString &email,
                                                       const QString &pinCode, const QString &idioma, bool ativo,
                                                       bool usaPos, bool gestorPos, bool superUser,
                                                       const QString &papel, const QVariant &zonasAcesso, int editorId)
{
    UtilizadorGestao u;
    u.id = id;
    u.nome = nome;
    u.email = email;
    u.pin_code = pinCode;
    u.idioma = idioma;
    u.ativo = ativo;
    u.usa_pos = usaPos;
    u.gestor_pos = gestorPos;
    u.super_user = superUser;
    u.papel = papel;
    if (zonasAcesso.isValid() && !zonasAcesso.isNull()) {
        u.zonas_acesso = db_zonasDeTexto(zonasAcesso.toString());
        u.zonas_definidas = true;
    }
    QString erro;
    const bool ok = gestaoSalvarUtilizador(u, editorId, erro);
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}

QVariantMap DatabaseManager::gestaoEliminarUtilizadorQml(int id, int editorId)
{
    QString erro;
    const bool ok = gestaoEliminarUtilizador(id, editorId, erro);
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}
