// command_line_test.cpp - the command line on the built binary
