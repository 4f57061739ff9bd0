#pragma once

// Colours of the dark theme, each named once. They are string literals so that
// style sheets are built by literal concatenation:
//     QStringLiteral("QLabel { color: " COR_AMBAR "; }")
// Keep one value per name; a new shade gets a new name here.

// window and panel backgrounds, darkest first
#define COR_FUNDO_NOITE "#04070f"       // login side panel
#define COR_FUNDO_LOGIN "#080d18"       // login screen
#define COR_FUNDO_PROFUNDO "#0c1220"    // login scene, dialogs over it, unavailable page
#define COR_FUNDO_BARRA "#0d1117"       // top bar, footers, cards
#define COR_FUNDO_CABECALHO "#0f172a"   // table headers, tables-screen header
#define COR_FUNDO_CAMPO "#111827"       // input fields, scroll bars
#define COR_FUNDO_TECLA "#141d2e"       // PIN keys and PIN display
#define COR_FUNDO_JANELA "#1a1a2e"      // main window, forms, wizard
#define COR_FUNDO_PAINEL "#16213e"      // buttons, lists, tables
#define COR_FUNDO_ARDOSIA "#1e293b"     // secondary buttons on the tables screen
#define COR_FUNDO_VEU "rgba(8, 12, 20, 175)" // veil over a locked screen

// blue accents and lines
#define COR_LINHA_ESCURA "#1a2535"      // separators on the login screen
#define COR_LINHA_TECLA "#1c2740"       // key borders, key hover
#define COR_AZUL_PREMIDO "#243060"      // pressed PIN key
#define COR_AZUL_REALCE "#2e4070"       // hovered key border
#define COR_AZUL_BORDA "#0f3460"        // panel borders, selections
#define COR_AZUL_INFO "#3b82f6"         // reader busy
#define COR_TEXTO_TECLA "#d8e4f8"       // PIN key digits
#define COR_TEXTO_TITULO "#e8edf8"      // login titles and names

// neutral greys, lightest first
#define COR_TEXTO "#e0e0e0"             // default text
#define COR_CINZA_50 "#f9fafb"
#define COR_CINZA_100 "#f3f4f6"
#define COR_CINZA_300 "#d1d5db"
#define COR_CINZA_400 "#9ca3af"
#define COR_CINZA_AZULADO "#a0aec0"     // tab captions
#define COR_CINZA_500 "#6b7280"
#define COR_CINZA_600 "#4b5563"
#define COR_CINZA_700 "#374151"
#define COR_CINZA_800 "#1f2937"
#define COR_CINZA_APAGADO "#2a3040"     // barely visible close button

// accent: amber
#define COR_AMBAR "#f59e0b"
#define COR_AMBAR_CLARO "#fbbf24"
#define COR_AMBAR_ESCURO "#d97706"
#define COR_AMBAR_TORRADO "#8e6b1f"     // cash drawer button
#define COR_AMBAR_FUNDO "#2a1f05"       // chosen language
#define COR_AMBAR_TRANSLUCIDO "rgba(245,158,11,30)"

// production tickets: close button and the white ticket cards
#define COR_LARANJA "#e67e22"
#define COR_FAMILIA_PADRAO "#e07b00"   // a family without a valid colour of its own
#define COR_ANULACAO "#c0392b"          // cancelled quantities
#define COR_ANULACAO_TITULO "#ffb4a8"   // cancellations heading on the dark view
#define COR_CARTAO_BORDA "#ccc"
#define COR_CARTAO_TEXTO "#444"
#define COR_CARTAO_REGRA "#bbb"

// accent: crimson (focus, pressed)
#define COR_CARMIM "#e94560"

// red: errors, occupied tables, delete keys
#define COR_VERMELHO "#e74c3c"
#define COR_VERMELHO_CLARO "#f87171"
#define COR_VERMELHO_ESCURO "#922b21"
#define COR_VERMELHO_BORDA "#5a1a1a"
#define COR_VERMELHO_FUNDO "#4a1a1a"
#define COR_VERMELHO_NOITE "#2a0f0f"

// green: success, free tables, confirm keys
#define COR_VERDE "#27ae60"
#define COR_VERDE_CLARO "#2ecc71"
#define COR_VERDE_ESCURO "#1e6b3a"
#define COR_VERDE_PREMIDO "#1e8449"
#define COR_VERDE_NOITE "#0e2e18"
#define COR_VERDE_BOTAO "#15803d"       // main confirm buttons
#define COR_VERDE_BOTAO_REALCE "#16a34a"
#define COR_VERDE_BOTAO_PREMIDO "#166534"

// management screen
#define COR_CARTAO_REALCE "#273244"     // hovered card
#define COR_CARTAO_APAGADO "#2b3340"    // border of a disabled card
#define COR_AMBAR_AVISO "#b45309"       // caution text, primary buttons
#define COR_VERMELHO_RECUSA "#b91c1c"   // refused result
#define COR_PRETO_SUAVE "#111"          // text of the white report preview
#define COR_AMBAR_MARCADO "#7c5a10"     // checked navigation button and view toggle
#define COR_AZUL_SELECAO "#1e3a5f"      // selected rows of the back-office lists
#define COR_CARTAO_NAV_REALCE "#243042" // hovered navigation card
#define COR_CARTAO_NAV_PREMIDO "#2b384d" // pressed navigation card
#define COR_LINHA_METODOS "#2b3648"     // rule between the dashboard's payment methods
#define COR_PAPEL_SECUNDARIO "#555"     // printed report: the period line
#define COR_PAPEL_CABECALHO "#eee"      // printed report: column heads

// payment screen
#define COR_AZUL_NOITE "#172554"        // credit-account button
#define COR_AZUL_FORTE "#2563eb"        // credit-account border
#define COR_AZUL_CLARO "#93c5fd"        // credit-account text, chosen document
#define COR_VERMELHO_VIVO "#ef4444"     // amount missing, remove buttons
#define COR_VERMELHO_PALIDO "#fca5a5"   // hovered remove button
#define COR_ESMERALDA "#10b981"         // change
#define COR_ESMERALDA_CLARO "#34d399"   // discounts in the summary
#define COR_VERDE_BOTAO_FUNDO "#14532d" // confirm button pressed

// transport-document screens
#define COR_AVISO_FUNDO "#3b2a06"       // warning label background
#define COR_AVISO_BORDA "#92400e"       // warning label border

// order screen and dialogs over it
#define COR_CINZA_200 "#e5e7eb"         // text on grey panels and menus
#define COR_ARDOSIA_CLARO "#cbd5e1"     // cash-drawer status line
#define COR_LINHA_REALCE "#2d3748"      // hovered row of the order list
#define COR_AZUL_SELECAO "#1e3a5f"      // chosen list row, document-type button
#define COR_AZUL_PROFUNDO "#1d4ed8"     // hovered invoice button
#define COR_AZUL_TILE "#2d4a6e"         // tile border, tile without a colour of its own
#define COR_VERDE_VIVO "#22c55e"        // chosen option border
#define COR_VERMELHO_GRENA "#991b1b"    // clear-order button
#define COR_VERMELHO_VINHO "#7f1d1d"    // "not saved" mark
#define COR_CASTANHO "#7a4a1f"          // cash withdrawal button
#define COR_LARANJA_VIVO "#f97316"      // waste document border
#define COR_LARANJA_CLARO "#fdba74"     // waste document text
#define COR_LARANJA_ESCURO "#c2410c"    // record-waste button
#define COR_LARANJA_PREMIDO "#9a3412"   // hovered record-waste button
#define COR_LARANJA_NOITE "#431407"     // waste document background

// family tiles: the colours handed out in turn
#define COR_AZUL_MAR "#2980b9"
#define COR_ROXO "#8e44ad"
#define COR_VERDE_MAR "#16a085"
#define COR_ABOBORA "#d35400"
#define COR_AZUL_ASFALTO "#2c3e50"
#define COR_LARANJA_SOL "#f39c12"
#define COR_TURQUESA "#1abc9c"
#define COR_AZUL_CEU "#3498db"

// paper: previews of printed slips and tickets
#define COR_BRANCO "#ffffff"
#define COR_PRETO "#000000"
#define COR_TINTA_ESCURA "#333"         // signature line
#define COR_TINTA_MEDIA "#555"          // small print
#define COR_TINTA_CLARA "#777"          // "no sales" note
#define COR_TINTA_TENUE "#999"          // dashed rules, notes
// annual stock inventory page
#define COR_AMBAR_PALIDO "#fde68a"      // warnings text
#define COR_AMBAR_NOITE "#3b2f0b"       // warnings background
#define COR_AMBAR_BORDA "#a16207"       // warnings border

// online table orders
#define COR_VERMELHO_SINO "#dc2626"     // bell with orders waiting
#define COR_ROSA_AVISO "#fecaca"        // text of the launch warning
#define COR_AMBAR_COMENTARIO "#fcd34d"  // comments of an order line
