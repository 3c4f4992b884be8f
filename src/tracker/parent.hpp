#pragma once

// The parent id seen at start, so that a re-parenting to a subreaper counts as gone too.
void rememberParent();
bool parentGone();
