// Record sources: data controls that run one SQL text at a time on a
// connection text and hold the result as a static, optimistically locked
// record set. Data controls with the same connection text share one
// connection, so a transaction begun on one covers what all of them write.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/variant.h"

namespace arv::host {

// Field type codes as the system tests them.
enum FieldType : int {
  kFieldSmallInt = 2,
  kFieldInteger = 3,
  kFieldDouble = 5,
  kFieldDate = 7,
  kFieldBoolean = 11,
  kFieldChar = 129,  // fixed-length text, read back padded with blanks
  kFieldNumeric = 131,
  kFieldDbDate = 133,
  kFieldDbTimeStamp = 135,
  kFieldVarChar = 200,
  kFieldLongVarChar = 201,
};

// Fixed-length, variable and long text: what is read back as text and goes
// into SQL between quotes.
inline bool IsTextField(int type) {
  return type == kFieldChar || type == kFieldVarChar || type == kFieldLongVarChar;
}

enum RecordSetState : int { kStateClosed = 0, kStateOpen = 1 };

// The declared size of a field, from its column's type: what a value must fit
// before it is stored. -1 where the type sets no such limit or the record
// source does not know it.
struct FieldSize {
  int characters = -1;  // the most characters a text field holds
  int precision = -1;   // the digits of a numeric field
  int scale = -1;       // of those, the digits after the decimal point
};

class RecordSet {
 public:
  virtual ~RecordSet() = default;
  virtual long RecordCount() const = 0;
  // True past the last row (and at once for an empty set).
  virtual bool IsEOF() const = 0;
  virtual void MoveNext() = 0;
  virtual std::vector<std::string> FieldNames() const = 0;
  // Field access by column name, regardless of letter case. Raises an error
  // for an unknown column or when there is no current row.
  virtual base::Variant Value(std::string_view field) const = 0;
  virtual int Type(std::string_view field) const = 0;
  // The declared size of a field; nothing known unless the source tells.
  virtual FieldSize DefinedSize(std::string_view /*field*/) const { return {}; }
  virtual void Assign(std::string_view field, const base::Variant& value) = 0;
  // A new empty current row; Update inserts it and it stays current.
  virtual void AddNew() = 0;
  // Stores the changes of the current row; raises an error when the row was
  // changed by someone else since it was read.
  virtual void Update() = 0;
  virtual int State() const = 0;
  virtual void Close() = 0;
};

class DataControl {
 public:
  virtual ~DataControl() = default;
  virtual void SetConnectionString(std::string text) = 0;
  virtual const std::string& ConnectionString() const = 0;
  virtual void SetRecordSource(std::string sql) = 0;
  virtual const std::string& RecordSource() const = 0;
  // Runs the query; its rows replace the previous ones, the first is current.
  virtual void Refresh() = 0;
  // nullptr until the first refresh.
  virtual RecordSet* Recordset() = 0;
  virtual void BeginTrans() = 0;
  virtual void CommitTrans() = 0;
  virtual void RollbackTrans() = 0;
};

// A transaction begun on demand and rolled back when it goes out of scope
// without a commit, whatever ends the scope: no write of a half-done save
// stays, not even when the program itself fails.
class Transaction {
 public:
  explicit Transaction(DataControl& control) : control_(control) {}
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (!open_) return;
    try {
      control_.RollbackTrans();
    } catch (...) {
      // Unwinding already: the error that unwinds is the one to report, and
      // the database drops an unfinished transaction with its connection.
    }
  }

  void Begin() {
    if (open_) return;
    control_.BeginTrans();
    open_ = true;
  }
  // A commit that fails leaves the transaction to be rolled back.
  void Commit() {
    if (!open_) return;
    control_.CommitTrans();
    open_ = false;
  }
  void Rollback() {
    if (!open_) return;
    open_ = false;
    control_.RollbackTrans();
  }

 private:
  DataControl& control_;
  bool open_ = false;
};

// A record exists when its data control has a record set whose record
// count is not 0: that record set, or nullptr.
inline RecordSet* Rows(DataControl& source) {
  RecordSet* rows = source.Recordset();
  return rows != nullptr && rows->RecordCount() != 0 ? rows : nullptr;
}

// Sets the query on the data control and runs it: its rows, or nullptr when
// it has none.
inline RecordSet* RunQuery(DataControl& source, std::string sql) {
  source.SetRecordSource(std::move(sql));
  source.Refresh();
  return Rows(source);
}

class RecordSourceFactory {
 public:
  virtual ~RecordSourceFactory() = default;
  virtual std::unique_ptr<DataControl> CreateDataControl(std::string_view name) = 0;
};

}  // namespace arv::host
