// The page of a report: one HTML file that stands alone (inline SVG and CSS, no script, nothing
// fetched), so it opens from disk in any browser. A time axis in the scene's clock with the
// clipped moments marked on it; a lane per song, labelled with its name, angle and distance,
// holding a mark per note coloured by its sound (a legend names them) and the refused notes
// below, or, where a lane has more notes than columns, their count per column; a strip of the
// voices ringing; the short-term loudness with the integrated level drawn across; and the
// figures as tables. Its size is bounded by the columns, not the length: a day's page is as
// large as an hour's.
//
// Marks are elements of class "n" (a played note), "r" (a refused one), "d" and "rd" (their
// counts in a column), so a page can be checked by counting them.
#pragma once

#include <string>

#include "report/scene_report.h"

std::string reportPage(const SceneReport& report);

// Text for HTML, with &, <, > and quotes escaped.
std::string htmlText(const std::string& text);
