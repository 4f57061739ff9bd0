/*
 * Supplies the block of general texts: buttons, common titles, permission messages. construir
 * reads the rows through TRADUCOES_COMUNS and spreads them over the language tables.
 */
#include "i18n/I18nTabelas.h"

#include <iterator>

namespace {
// Each row is key, Portuguese, English, Dutch, in that order. The texts are read as UTF-8, so the
// source must be saved in it.
const LinhaTraducao linhas[] = {
    {"app.sim", "Sim", "Yes", "Ja"},
    {"app.nao", "Não", "No", "Nee"},
    {"app.ok", "OK", "OK", "OK"},
    {"app.cancelar", "Cancelar", "Cancel", "Annuleren"},
    {"app.fechar", "Fechar", "Close", "Sluiten"},
    {"app.sair_titulo", "Sair", "Exit", "Afsluiten"},
    {"app.sair_pergunta", "Quer sair da aplicação?", "Do you want to exit the app?", "Wil je de applicatie afsluiten?"},
    {"app.em_breve_titulo", "Em breve", "Coming soon", "Binnenkort"},
    {"app.em_breve_msg", "Ainda não disponível nesta versão Android.", "Not available yet in this Android version.",
     "Nog niet beschikbaar in deze Android-versie."},
    {"comum.cancelar", "Cancelar", "Cancel", "Annuleren"},
    {"comum.erro", "Erro", "Error", "Fout"},
    {"comum.fechar", "Fechar", "Close", "Sluiten"},
    {"comum.guardar", "Guardar", "Save", "Opslaan"},
    {"perm.negado_titulo", "Sem permissão", "Not allowed", "Geen toestemming"},
    {"perm.negado_msg", "O teu papel de utilizador não tem permissão para esta acção. Fala com um gestor.",
     "Your user role doesn't have permission for this action. Ask a manager.",
     "Jouw gebruikersrol heeft geen toestemming voor deze actie. Neem contact op met een manager."},
    {"msg.at_series_guardadas", "Séries da AT atualizadas.", "AT series updated.", "AT-series bijgewerkt."},
};
} // namespace

// A const at namespace scope is private to its source file unless declared extern; without the
// word, I18nTabelas.cpp would not link. The count follows the array, so adding a row needs no
// other change.
extern const BlocoTraducoes TRADUCOES_COMUNS = {linhas, std::size(linhas)};
