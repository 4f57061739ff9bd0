/*
 * Defines TRADUCOES_GESTAO with no rows; construir's loop skips it.
 */
#include "i18n/I18nTabelas.h"

extern const BlocoTraducoes TRADUCOES_GESTAO = {nullptr, 0};
