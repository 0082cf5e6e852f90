// tabwrite~'s loop as Pd 0.56 writes it (d_array.c): each sample, with its
// exponent outside (-64, 64) made 0, to the next word. Compiled twice by
// bench/CMakeLists.txt, as floor_tabwrite_O2 and floor_tabwrite_O3, for
// floor_count.cpp: the same loop at the two levels Pd is built with.
#include <m_pd.h>

extern "C" void FLOOR_TABWRITE(t_word *wp, const t_sample *in, int n)
{
    while (n--)
    {
        t_sample f = *in++;
        if (PD_BIGORSMALL(f))
            f = 0;
        (wp++)->w_float = f;
    }
}
