/*
 * Creates the package's exception classes and turns failures of the program into them. The two
 * FailureOf functions only translate an error into a Failure value, so they also serve work done
 * without the GIL; Raise then turns that value into a Python exception. DefineExceptions must have
 * run first, because Raise picks its class from pointers that are null until then.
 */
#include "errors.h"

namespace vivetone {
namespace {

// Owned by the module for the life of the interpreter.
PyObject* g_error = nullptr;
PyObject* g_usage = nullptr;
PyObject* g_file = nullptr;
PyObject* g_filter = nullptr;
PyObject* g_cancelled = nullptr;

// `bases` is one class or a tuple of them. The reference returned is a new one, which the globals
// above keep.
PyObject* NewException(py::module_& module, const char* name, PyObject* bases, const char* doc) {
  // Python takes the part before the last dot as the class's module, so users see vivetone.Error
  // and not the native module's name.
  const std::string qualified = std::string("vivetone.") + name;
  PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases, nullptr);
  if (type == nullptr) throw py::error_already_set();
  module.add_object(name, py::handle(type));  // the module takes a reference of its own
  return type;
}

}  // namespace

void DefineExceptions(py::module_& module) {
  // Error comes first because the classes after it name it as a base.
  g_error = NewException(module, "Error", PyExc_Exception, "Every error of the vivetone package.");
  // With two bases, both `except vivetone.Error` and a plain `except ValueError` catch it;
  // FileError does the same with OSError.
  const py::tuple usageBases = py::make_tuple(py::handle(g_error), py::handle(PyExc_ValueError));
  g_usage = NewException(module, "UsageError", usageBases.ptr(),
                         "A filter, control or value that does not exist or is out of range, or a refused call.");
  const py::tuple fileBases = py::make_tuple(py::handle(g_error), py::handle(PyExc_OSError));
  g_file = NewException(module, "FileError", fileBases.ptr(),
                        "A picture file that cannot be read, is damaged, or cannot be written.");
  g_filter = NewException(module, "FilterError", g_error, "A module that does not load, or a render that failed.");
  g_cancelled = NewException(module, "Cancelled", g_error, "The render was cancelled.");
}

void Raise(const Failure& failure) {
  // The starting value covers kFilter and also kNone, so a class is chosen for either.
  PyObject* type = g_filter;
  switch (failure.kind) {
    case FailureKind::kUsage: type = g_usage; break;
    case FailureKind::kFile: type = g_file; break;
    case FailureKind::kCancelled: type = g_cancelled; break;
    case FailureKind::kMemory: type = PyExc_MemoryError; break;
    case FailureKind::kNone:
    case FailureKind::kFilter: break;
  }
  // error_already_set takes over the Python error set here, so the two lines must stay in this
  // order.
  PyErr_SetString(type, failure.message.c_str());
  throw py::error_already_set();
}

Failure FailureOf(const ipmhost::CliError& error, FailureKind otherwise) {
  return {error.Status() == ipmhost::kExitUsage ? FailureKind::kUsage : otherwise, error.what()};
}

Failure FailureOf(const ipm::embed::Status& status, const std::string& context) {
  // "filter \"NAME\" broke the host's rules: ...", as ipmhost says it.
  const std::string separator = status.Kind() == ipm::embed::ErrorKind::kBrokenRule ? " " : ": ";
  const std::string message = ipmhost::OneLine(context + separator + status.Message());
  switch (status.Kind()) {
    // A default Failure, whose Failed() is false: callers can pass a success through here too.
    case ipm::embed::ErrorKind::kNone: return {};
    case ipm::embed::ErrorKind::kNotFound:
    case ipm::embed::ErrorKind::kInvalidArgument: return {FailureKind::kUsage, message};
    case ipm::embed::ErrorKind::kCancelled: return {FailureKind::kCancelled, "cancelled"};
    case ipm::embed::ErrorKind::kOutOfMemory: return {FailureKind::kMemory, message};
    case ipm::embed::ErrorKind::kModule:
    case ipm::embed::ErrorKind::kBrokenRule:
    case ipm::embed::ErrorKind::kFailed: break;
  }
  return {FailureKind::kFilter, message};
}

}  // namespace vivetone
