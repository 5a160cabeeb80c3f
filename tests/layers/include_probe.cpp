// include_probe.cpp - one include, compiled as a source of a chosen folder of src/ would be
//
// tests/layers builds it once per probe, with PROBE_HEADER naming the header, to show which
// headers that folder can and cannot reach.
#include PROBE_HEADER
