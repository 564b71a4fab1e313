// A data control as both adapters make one: the connection text and the query
// it holds, the connection looked up when they are used (so data controls
// with the same text share it), and one snapshot that every refresh fills
// anew. `Connection` begins, commits and rolls back; `Records` loads a query
// on a connection.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "src/base/error.h"
#include "src/host/records.h"

namespace arv::snapshot {

template <typename Connection, typename Records>
class DataControl : public host::DataControl {
 public:
  // The shared connection for a connection text.
  using Connect = std::function<std::shared_ptr<Connection>(const std::string& text)>;

  DataControl(std::string name, Connect connect)
      : name_(std::move(name)), connect_(std::move(connect)) {}

  void SetConnectionString(std::string text) override { connection_text_ = std::move(text); }
  const std::string& ConnectionString() const override { return connection_text_; }
  void SetRecordSource(std::string sql) override { query_ = std::move(sql); }
  const std::string& RecordSource() const override { return query_; }

  void Refresh() override {
    if (query_.empty()) throw base::Error(name_ + ": no query to run");
    std::shared_ptr<Connection> connection = Connected();
    if (!records_) records_ = std::make_unique<Records>();
    records_->Load(std::move(connection), query_);
  }

  host::RecordSet* Recordset() override { return records_.get(); }

  void BeginTrans() override { Connected()->Begin(); }
  void CommitTrans() override { Connected()->Commit(); }
  void RollbackTrans() override { Connected()->Rollback(); }

 private:
  std::shared_ptr<Connection> Connected() {
    if (connection_text_.empty()) throw base::Error(name_ + ": no connection text set");
    if (!connection_ || connected_text_ != connection_text_) {
      connection_.reset();
      connection_ = connect_(connection_text_);
      connected_text_ = connection_text_;
    }
    return connection_;
  }

  std::string name_;
  Connect connect_;
  std::string connection_text_;
  std::string connected_text_;
  std::shared_ptr<Connection> connection_;
  std::string query_;
  std::unique_ptr<Records> records_;
};

}  // namespace arv::snapshot
