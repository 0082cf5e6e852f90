/* Test-only: [badtemplate ARRAY STRUCT] points the elements of ARRAY at the
   template of [struct STRUCT ...] on bang, which a patch cannot do itself. It
   gives a table whose elements are not plain floats. */
#include <stdio.h>

#include <m_pd.h>
#include <g_canvas.h>

static t_class *badtemplate_class;

typedef struct _badtemplate
{
    t_object x_obj;
    t_symbol *x_array;
    t_symbol *x_struct;
} t_badtemplate;

static void badtemplate_bang(t_badtemplate *x)
{
    char name[MAXPDSTRING];
    t_garray *g = (t_garray *)pd_findbyclass(x->x_array, garray_class);
    if (!g)
    {
        pd_error(x, "badtemplate: %s: no array", x->x_array->s_name);
        return;
    }
    snprintf(name, sizeof name, "pd-%s", x->x_struct->s_name);
    garray_getarray(g)->a_templatesym = gensym(name);
}

static void *badtemplate_new(t_symbol *array, t_symbol *structname)
{
    t_badtemplate *x = (t_badtemplate *)pd_new(badtemplate_class);
    x->x_array = array;
    x->x_struct = structname;
    return x;
}

void badtemplate_setup(void)
{
    badtemplate_class = class_new(gensym("badtemplate"), (t_newmethod)badtemplate_new, 0,
                                  sizeof(t_badtemplate), 0, A_SYMBOL, A_SYMBOL, 0);
    class_addbang(badtemplate_class, badtemplate_bang);
}
