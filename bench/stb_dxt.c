/* The one translation unit that holds stb_dxt's code; the peers call it through its header. */
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
