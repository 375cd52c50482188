#pragma once
// What the dialogue collects; read by the later phases.

#include <string>

#include "plotter/file_name.h"

namespace cmnplot {

struct DialogueValues {
  std::string cmn_file_name;
  std::string strat_file_name;
  bool strata_wanted = false;
  std::string plot_file_name;
  float XPAGE = 0.0f;
  float YPAGE = 0.0f;
  // Where the names are opened when not absolute; empty (as the dialogue
  // leaves it): the working folder.
  std::string folder;
  NameForm name_form = NameForm::typed;
};

}  // namespace cmnplot
