Reads past the end of input

+,.
