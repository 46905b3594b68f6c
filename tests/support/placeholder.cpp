// Replaced by the test server sources.
