/* scrivel~ linked into a program that carries Pd inside it (libpd): call
   scrivel_tilde_setup() once, after libpd_init(), and patches can then create
   [scrivel~ NAME] boxes as if the plug-in had been loaded. */
#ifndef SCRIVEL_TILDE_H
#define SCRIVEL_TILDE_H

#ifdef __cplusplus
extern "C" {
#endif

void scrivel_tilde_setup(void);

#ifdef __cplusplus
}
#endif

#endif
