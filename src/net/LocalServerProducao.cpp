/*
 * Answers terminal requests about sent orders, cancelled lines, production sections and article
 * option groups, turning JSON into DatabaseManager calls and their results back into JSON. One
 * method compares the operation name with each one it knows, and the first match does its work and
 * returns. Failures travel through ok and erro rather than the returned value. Where production
 * orders change, producaoAlterada is called for the section, and only after the database call has
 * succeeded.
 */
#include "net/LocalServer.h"

#include "catalogo/GrupoOpcoesArtigo.h"
#include "db/DatabaseManager.h"
#include "db/TextoSemControlo.h"
#include "net/LinhasRede.h"
#include "producao/LinhaAnulacao.h"
#include "producao/RotaProducao.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QSet>

// The branches here lower ok on failure and do not raise it on success, so the caller must pass it
// in as true. The writes return an empty object, so ok is what tells a terminal whether they
// worked.
QJsonValue LocalServer::tratarProducao(const QString &op, const QJsonObject &params, bool &ok, QString &erro,
                                       bool &handled)
{
    // Set first so that every matching branch can simply return; only the fall-through at the end
    // takes it back.
    handled = true;
    // Read for every operation though only some use them, so a request without them is not refused
    // here.
    const int mesaId = jsonInteiro(params, QStringLiteral("mesa_id"));
    const int seccaoId = jsonInteiro(params, QStringLiteral("seccao_id"));
    if (op == QLatin1String("comanda_enviada_obter")) {
        QJsonArray a;
        const QMap<int, double> m = m_db->comandaEnviadaObter(mesaId);
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            a.append(QJsonObject{{QStringLiteral("artigo_id"), it.key()}, {QStringLiteral("qtd"), it.value()}});
        return a;
    }
    if (op == QLatin1String("comanda_enviada_gravar")) {
        QMap<int, double> m;
        // Insert replaces: article 7 sent with 2 and then with 3 is stored as 3, not 5. A missing
        // or empty list gives an empty map, which is still passed on to be saved.
        for (const QJsonValue &v : params.value(QStringLiteral("itens")).toArray()) {
            const QJsonObject o = v.toObject();
            m.insert(jsonInteiro(o, QStringLiteral("artigo_id")), o.value(QStringLiteral("qtd")).toDouble());
        }
        if (!m_db->comandaEnviadaGravar(mesaId, m)) {
            ok = false;
            erro = m_db->ultimoErro();
        }
        return QJsonObject();
    }
    if (op == QLatin1String("comanda_enviada_limpar")) {
        m_db->comandaEnviadaLimpar(mesaId);
        return QJsonObject();
    }
    if (op == QLatin1String("registar_anulacao")) {
        QList<LinhaAnulacao> linhas;
        for (const QJsonValue &v : params.value(QStringLiteral("itens")).toArray()) {
            const QJsonObject o = v.toObject();
            LinhaAnulacao l;
            l.artigo_id = jsonInteiro(o, QStringLiteral("artigo_id"));
            l.codigo = jsonTexto(o, QStringLiteral("codigo"));
            l.designacao = jsonTexto(o, QStringLiteral("designacao"));
            l.seccao = jsonTexto(o, QStringLiteral("seccao"));
            l.qtd = o.value(QStringLiteral("qtd")).toDouble();
            l.uid = jsonTexto(o, QStringLiteral("uid"));
            l.criado_em = jsonTexto(o, QStringLiteral("criado_em"));
            // A time in another form, such as one with a T between date and time, is emptied, but
            // the line itself is kept.
            if (!QDateTime::fromString(l.criado_em, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
                l.criado_em.clear();
            linhas << l;
        }
        // autorizarOperador refuses this operation when operador_id is not the operator logged in
        // on the connection.
        if (!m_db->registarAnulacao(mesaId, jsonTexto(params, QStringLiteral("mesa_nome")), linhas,
                                    jsonInteiro(params, QStringLiteral("operador_id")), erro))
            ok = false;
        return QJsonObject();
    }
    if (op == QLatin1String("artigos_seccao")) {
        QJsonArray a;
        const QMap<int, RotaProducao> mapa = m_db->mapaProducao();
        for (auto it = mapa.cbegin(); it != mapa.cend(); ++it)
            a.append(QJsonObject{{QStringLiteral("id"), it.key()},
                                 {QStringLiteral("seccao"), it->seccao},
                                 {QStringLiteral("modo"), it->modo},
                                 {QStringLiteral("codigo"), it->codigo},
                                 {QStringLiteral("designacao"), it->designacao}});
        return a;
    }
    if (op == QLatin1String("producao_enviar")) {
        QSet<int> seccoes;
        QHash<QString, QString> recusados;
        if (!m_db->producaoGuardarPedidos(params.value(QStringLiteral("pedidos")).toArray(), erro, &seccoes,
                                          &recusados)) {
            ok = false;
            return QJsonValue();
        }
        // A set, so a section touched by several orders is announced once: 2, 2 and 5 give two
        // calls.
        for (int s : seccoes)
            producaoAlterada(s);
        // As the terminal sent them, but for control and bidi characters.
        QJsonArray naoEntregues;
        // Refused entries do not fail the request: ok stays as it was and the terminal must look
        // at this list. Only the keys go back, in no fixed order, since a QHash has none.
        for (auto it = recusados.cbegin(); it != recusados.cend(); ++it)
            naoEntregues.append(textoSemControlo(it.key()));
        return QJsonObject{{QStringLiteral("nao_entregues"), naoEntregues}};
    }
    if (op == QLatin1String("producao_seccoes"))
        return m_db->producaoSeccoes();
    if (op == QLatin1String("producao_abertos"))
        return m_db->producaoAbertos(seccaoId);
    if (op == QLatin1String("producao_estado")) {
        // The request names only the order; producaoEstado fills in the section to announce.
        int seccao = 0;
        if (!m_db->producaoEstado(jsonInteiro(params, QStringLiteral("id")), jsonTexto(params, QStringLiteral("estado")),
                                  seccao, erro)) {
            ok = false;
            return QJsonValue();
        }
        producaoAlterada(seccao);
        return QJsonObject();
    }
    if (op == QLatin1String("producao_recuperar")) {
        const int id = m_db->producaoRecuperar(seccaoId);
        // Zero or less means nothing to announce; that id is still returned without an error, so
        // the terminal must check it.
        if (id > 0)
            producaoAlterada(seccaoId);
        return QJsonObject{{QStringLiteral("id"), id}};
    }
    if (op == QLatin1String("artigo_grupos_opcoes")) {
        // Tells an article without groups, answered with an empty list, from a read that failed.
        bool lido = false;
        const QList<GrupoOpcoesArtigo> grupos =
            m_db->artigoGruposOpcoes(jsonInteiro(params, QStringLiteral("artigo_id")), &lido);
        if (!lido)
            return leituraFalhada(ok, erro);
        QJsonArray a;
        for (const GrupoOpcoesArtigo &g : grupos) {
            QJsonArray itens;
            for (const OpcaoGrupo &o : g.itens)
                itens.append(QJsonObject{{QStringLiteral("id"), o.id},
                                         {QStringLiteral("nome"), o.nome},
                                         {QStringLiteral("preco_extra"), o.preco_extra},
                                         {QStringLiteral("padrao"), o.padrao}});
            a.append(QJsonObject{{QStringLiteral("id"), g.id},
                                 {QStringLiteral("nome"), g.nome},
                                 {QStringLiteral("selecao_min"), g.selecao_min},
                                 {QStringLiteral("selecao_max"), g.selecao_max},
                                 {QStringLiteral("itens"), itens}});
        }
        return a;
    }
    // Not an operation of this method: ok and erro are left untouched, so the caller can go by
    // handled alone.
    handled = false;
    return QJsonValue();
}
