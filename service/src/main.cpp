/*
 * Parses the command line, prints usage for help, exits with status 2 showing the error and usage
 * for bad options, and otherwise runs the service.
 */
#include <iostream>

#include "cli_options.hpp"
#include "service_app.hpp"

int main(int argc, char** argv) {
  using namespace murvane::service;
  const CliParseResult parsed = parse_cli_options(argc, argv, std::cerr);
  if (parsed.options.help) {
    std::cout << cli_usage();
    return 0;
  }
  if (parsed.error) {
    std::cerr << "murvane-service: " << *parsed.error << "\n" << cli_usage();
    return 2;
  }
  return run_service(parsed.options, std::cout);
}
