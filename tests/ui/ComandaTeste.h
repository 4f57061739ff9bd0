/*
 * Fills a test database with a small shop and shows the order screen on it, with helpers to drive
 * the screen and read it back. Ecra ties this together: its constructor creates the shop, lets the
 * test change it, loads the fiscal settings and the language, and then builds the widget on the
 * same database. Changes such as those of negar fit in that preparation step, before the widget
 * exists. Afterwards a test acts on the widget and compares its rows with the account stored in
 * the database.
 */
#pragma once

#include "TaxasTeste.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sala/Artigo.h"
#include "ui/comanda/ComandaWidget.h"
#include "ui/teclados/NumericKeypadDialog.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

// A shop with an open till:
//   zones 1 "Sala" (deposit charged), 2 "Fora" (take-away); tables 5 "Mesa 5" (Sala), 6 "Mesa 6" (Fora)
//   families 1 Bebidas (no colour), 2 Comida (#123456), 3 Vazia (no articles), 4 Tostas (under 2)
//   articles 1 Água 1.00 (deposit 1 unit), 2 Bica 0.80, 3 Bife 12.00 (Comida), 4 Queijo 10.00 per "KG "
//   and 5 Tosta 3.00 (Tostas); operators 11 Bea (super user) and 12 Rui (role "caixa").
inline void criarLoja(BdTeste &t)
{
    // Articles go before families and tables before zones, so no row is left pointing at a deleted
    // parent. A failed QVERIFY leaves only this function: the caller still runs on, with the shop
    // half made.
    QVERIFY(t.exec("DELETE FROM artigos"));
    QVERIFY(t.exec("DELETE FROM familias"));
    QVERIFY(t.exec("DELETE FROM mesas"));
    QVERIFY(t.exec("DELETE FROM zonas"));
    QVERIFY(t.exec("INSERT INTO zonas (id, nome, cobra_sdr, takeaway) VALUES (1, 'Sala', 1, 0), (2, 'Fora', 0, 1)"));
    QVERIFY(t.exec("INSERT INTO mesas (id, nome, lugares, zona_id) VALUES (5, 'Mesa 5', 4, 1), (6, 'Mesa 6', 4, 2)"));
    QVERIFY(t.exec("INSERT INTO familias (id, nome, cor_hex, familia_pai) VALUES (1, 'Bebidas', NULL, NULL), "
                   "(2, 'Comida', '#123456', NULL), (3, 'Vazia', NULL, NULL), (4, 'Tostas', NULL, 2)"));
    QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, familia, uid, unidades, taxa_sdr, sdr_unidades, "
                   "iva_codigo) VALUES (1, 'A1', 'Água', 1.00, 1, 'ua', 'un', 1, 1, 'normal'), "
                   "(2, 'B2', 'Bica', 0.80, 1, 'ub', 'un', 0, 1, 'normal'), "
                   "(3, 'C3', 'Bife', 12.00, 2, 'uc', 'un', 0, 1, 'normal'), "
                   "(4, 'D4', 'Queijo', 10.00, 4, 'ud', 'KG ', 0, 1, 'normal'), "
                   "(5, 'E5', 'Tosta', 3.00, 4, 'ue', 'un', 0, 1, 'normal')"));
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, super_user, papel) VALUES "
                   "(11, 'Bea', '975311', 1, 1, 1, NULL), (12, 'Rui', '864200', 1, 1, 0, 'caixa')"));
    QVERIFY(t.exec("INSERT INTO caixa_sessao (posto, estado, data_abertura, operador_abertura, saldo_inicial) "
                   "VALUES (1, 'aberta', '2026-01-01 08:00:00', 11, 50)"));
}

// Refuses the groups to operator 12 ("caixa").
inline void negar(BdTeste &t, const QStringList &grupos)
{
    // The refusal is stored for the role, not the operator, so it covers whoever has the role
    // "caixa".
    for (const QString &g : grupos)
        QVERIFY(t.exec(QStringLiteral("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('caixa', '%1', 0)")
                           .arg(g)));
}

// Built without reading the shop: article 3 becomes "X3", "Artigo 3", not "C3", "Bife".
inline ItemComanda linhaDe(int artigo, double qtd, double preco, const QStringList &comentarios = {})
{
    ItemComanda it;
    it.artigo_id = artigo;
    it.codigo = QStringLiteral("X%1").arg(artigo);
    it.designacao = QStringLiteral("Artigo %1").arg(artigo);
    it.preco_unit = preco;
    it.iva = taxaIva(QStringLiteral("normal"));
    it.quantidade = qtd;
    it.comentarios = comentarios;
    return it;
}

inline Artigo artigoDe(BdTeste &t, int id)
{
    const QList<Artigo> l = t.db().artigos(true);
    for (const Artigo &a : l)
        if (a.id == id)
            return a;
    // An id that is not in the list does not fail the test: the caller gets this article at 1.00,
    // its id left at the default.
    Artigo vazio;
    vazio.designacao = QStringLiteral("Sem id");
    vazio.preco = 1.0;
    return vazio;
}

// Types a value into a numeric keypad and confirms it.
inline void digitar(NumericKeypadDialog *d, const QString &valor)
{
    QTest::keyClick(d, Qt::Key_C);
    QTest::keyClicks(d, valor);
    QTest::keyClick(d, Qt::Key_Return);
}

// Returns the first match, hidden buttons included; the match is case-sensitive, and the caller
// must handle nullptr.
inline QPushButton *botaoComTextoEm(QWidget *raiz, const QString &parte)
{
    const auto bs = raiz->findChildren<QPushButton *>();
    for (QPushButton *b : bs)
        if (b->text().contains(parte))
            return b;
    return nullptr;
}

// The screen on its own, 1366 x 768, on a fresh shop.
struct Ecra {
    // Declared before the widget so that it is destroyed after it: the widget is given a pointer
    // to this database.
    BdTeste t;
    std::unique_ptr<ComandaWidget> c;

    explicit Ecra(const std::function<void(BdTeste &)> &preparar = {})
    {
        criarLoja(t);
        if (preparar)
            preparar(t);
        // Must follow preparar, so that what the test changed in the shop is there to be loaded.
        AppFiscal::carregar(&t.db());
        I18n::carregarIdioma(nullptr);
        c = std::make_unique<ComandaWidget>(&t.db());
        c->resize(1366, 712);
        c->show();
    }

    // Texts of the rows: quantity, then "*" when highlighted.
    QStringList linhas() const
    {
        // A highlighted row whose label reads "2" gives "2*". Each row needs its widget and its
        // quantidadeLinha label, as neither pointer is checked.
        QStringList r;
        for (int i = 0; i < c->listaComanda->count(); ++i) {
            QWidget *w = c->listaComanda->itemWidget(c->listaComanda->item(i));
            r << w->findChild<QLabel *>(QStringLiteral("quantidadeLinha"))->text()
                     + (w->property("destacada").toBool() ? QStringLiteral("*") : QString());
        }
        return r;
    }
    QWidget *linha(int row) const { return c->listaComanda->itemWidget(c->listaComanda->item(row)); }
    QString itensGuardados(int conta)
    {
        // Reads the database, not the widget, so it shows what was really saved.
        return t.valor(QStringLiteral("SELECT itens FROM contas_abertas WHERE id = %1").arg(conta)).toString();
    }
};

