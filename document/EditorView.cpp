/*
 * Supplies the do-nothing editor view; its lambdas fill the fields of EditorView by position, so a
 * field added or moved there must be matched here.
 */
#include "document/EditorView.h"

namespace {

const EditorView kNoView{
    [] {},
    [](int) {},
    [](int) {},
    [](double, double, double, double) {},
    [] {},
    [](int x) { return double(x); },
    [](int y) { return double(y); },
    [] { return 1.0; },
    [] {},
    [](bool, bool) {},
    [](int) {},
    [] {},
    [](int) { return 6; },
    [](int) {},
    [](int, int, int, int) {},
};

}  // namespace

const EditorView& editorViewNone() { return kNoView; }
