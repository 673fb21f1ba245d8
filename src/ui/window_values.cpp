/*
 * Copies the window snapshot field by field into the article input or the settings record, with no
 * checks or conversion.
 */
#include "ui/window_values.h"

namespace velkarin::ui {

ArticleInput ArticleFromWindow(const WindowValues& w) {
    ArticleInput a;
    a.loginId = w.id;
    a.password = w.pass;
    a.blogUrl = w.url;
    a.blogTitle = w.bname;
    a.title = w.title;
    a.category = w.Combo1;
    a.body = w.note;
    a.material.videoKeyword = w.Text2;
    a.material.searchKeyword = w.Text8;
    a.material.itemCount = w.Text9;
    a.material.amazon = w.Check1;
    a.material.rakuten = w.Check3;
    a.material.amazonTag = w.amazonid;
    a.material.rakutenId = w.rakutenid;
    a.loop = w.Check4;
    return a;
}

SettingsRecord RecordFromWindow(const WindowValues& w) {
    // The values are positional and all strings, so two swapped here would still compile and land
    // in the wrong fields.
    return {w.id, w.pass, w.url, w.bname, w.title, w.catego, w.note, w.Text8, w.Text9};
}

}  // namespace velkarin::ui
