// Developer tools: command-line options and developer systems arrive with start-up.
namespace gs_game {}
