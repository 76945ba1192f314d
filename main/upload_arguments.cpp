#include "main/upload_arguments.h"

#include "pipeline/long_name_specs.h"

namespace korvelin {

std::vector<std::string> ArgumentsInDosForm(DosServices& dos, std::vector<std::string> arguments) {
  for (std::string& argument : arguments) {
    if (argument.empty() || argument.front() == '/') continue;
    const bool list = argument.front() == '@';
    const std::string_view spec = std::string_view(argument).substr(list ? 1 : 0);
    if (!NeedsDosForm(spec)) continue;
    if (std::optional<std::string> form = dos.host().PinDosForm(spec)) argument = (list ? "@" : "") + *form;
  }
  return arguments;
}

}  // namespace korvelin
