// The function table of one host tag list: the script blocks that the tags
// select, as rows in load order, against the events they bind, as columns.
// The cell of column c and row r is the binding of that block for that
// event, or null. Executing an event runs its column from the top row down:
// an inheriting binding runs the layers below it first, an overloading one
// stops the descent (the action "inherited" runs the layers below on demand).
//
// Column and row indexes travel as one byte, and column 255 means "no
// handler": a table holds at most kMaxColumns events and kMaxRows blocks, and
// a larger one is refused when it is built.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/tag.h"

namespace Script {

class eBinding;
class eEvent;

class eFunctionTable {
 public:
  static constexpr int kMaxColumns = 254;
  static constexpr int kMaxRows = 255;

  eFunctionTable() = default;
  eFunctionTable(const eFunctionTable&) = delete;
  eFunctionTable& operator=(const eFunctionTable&) = delete;
  virtual ~eFunctionTable() = default;

  // Records what the column handles. The base records each column whose
  // event is an effect (kind 0) under the effect's name; a subclass records
  // its own kinds and passes the rest on.
  virtual void BindColumn(int column, eEvent* event);

  // ExecuteFrom with the top row.
  void ExecuteTop(uint8_t column);
  // The handler stack of the column, from the row down, in the current
  // context: the nearest binding at or below the row runs, after the layers
  // below it when it inherits. Nothing happens when no binding is found or
  // the column is outside the table.
  void ExecuteFrom(int column, int row);

  // The column of an event (by pointer), or -1.
  int FindColumn(const eEvent* event) const;
  // The column of a named effect, or -1.
  int FindEffectColumn(const eTag& name) const;

  int GetColumns() const { return columns_; }
  int GetRows() const { return rows_; }
  eBinding* GetCell(int column, int row) const { return cells_[static_cast<size_t>(column + row * columns_)]; }
  const std::vector<eEvent*>& GetEvents() const { return events_; }
  const std::vector<std::pair<eTag, int>>& GetEffectColumns() const { return effectColumns_; }

  // The number of hosts made on this table and not yet destroyed.
  int GetHostCount() const { return hosts_; }

 private:
  friend class eCore;
  friend class eHandler;

  std::vector<eBinding*> cells_;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<eEvent*> events_;
  std::vector<std::pair<eTag, int>> effectColumns_;
  int hosts_ = 0;
};

}  // namespace Script
