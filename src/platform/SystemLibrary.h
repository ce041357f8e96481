#pragma once
#include <QString>
#include <mutex>

// A library of the system that the programs do not link, so that it is not
// mapped and relocated at start: loaded with its first use, by its soname or
// by the file the variable overrideVariable names when it is set (as the own
// libraries are, platform/OwnLibrary.h), RTLD_NOW | RTLD_LOCAL, once for the
// process and never unloaded. Its functions go into a table of typed pointers
// (SystemFunctions below).
//
// A library or a function that is missing is no crash: load() answers false,
// errorString() names the library (and the function), and one warning is
// logged.
class SystemLibrary {
 public:
  SystemLibrary(const char* soName, const char* overrideVariable);
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;

  // The first call, from whichever thread, opens the library and runs
  // resolveAll(*this), which resolves the functions; calls at the same time
  // wait for it. Answers whether the library and every function are there.
  template <typename ResolveAll>
  bool load(ResolveAll&& resolveAll) {
    std::call_once(once_, [&] {
      if (open()) resolveAll(*this);
      finish();
    });
    return loaded_;
  }

  // For resolveAll: the function called name, or null (and the load fails).
  template <typename Function>
  void resolve(Function*& slot, const char* name) {
    slot = reinterpret_cast<Function*>(symbol(name));
  }

  const char* soName() const { return soName_; }
  // Empty unless the load failed.
  QString errorString() const;

 private:
  bool open();
  void* symbol(const char* name);
  void finish();

  const char* soName_;
  const char* overrideVariable_;
  std::once_flag once_;
  void* handle_ = nullptr;
  bool loaded_ = false;
  QString error_;
};

// A system library's table of functions, filled with its first use.
template <typename Table>
class SystemFunctions {
 public:
  using ResolveAll = void (*)(SystemLibrary& library, Table& table);

  SystemFunctions(const char* soName, const char* overrideVariable, ResolveAll resolveAll)
      : library_(soName, overrideVariable), resolveAll_(resolveAll) {}

  // The table, or null when the library or one of its functions is missing.
  const Table* load() {
    return library_.load([this](SystemLibrary& library) { resolveAll_(library, table_); }) ? &table_ : nullptr;
  }
  // The table once load() answered it (for code that holds something only
  // the library gives, such as an open connection).
  const Table& loaded() const { return table_; }
  QString errorString() const { return library_.errorString(); }

 private:
  SystemLibrary library_;
  ResolveAll resolveAll_;
  Table table_{};
};
