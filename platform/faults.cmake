# Fault injection: a plan of failing calls and the forwarding wrappers that obey it.
target_sources(zorvex_platform PRIVATE
  faults/fault_plan.cpp
  faults/process_faults.cpp
  faults/faulty_files.cpp
  faults/faulty_registry.cpp
)
