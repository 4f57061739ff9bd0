#include "i18n/I18nTabelas.h"

#include <iterator>

// Row blocks, each defined in its own source file of this folder.
extern const BlocoTraducoes TRADUCOES_COMUNS;
extern const BlocoTraducoes TRADUCOES_SALA;
extern const BlocoTraducoes TRADUCOES_GESTAO;
extern const BlocoTraducoes TRADUCOES_FISCAL;

const BlocoTraducoes *blocosTraducoes(std::size_t &n)
{
    static const BlocoTraducoes blocos[] = {
        TRADUCOES_COMUNS,
        TRADUCOES_SALA,
        TRADUCOES_GESTAO,
        TRADUCOES_FISCAL,
    };
    n = std::size(blocos);
    return blocos;
}
