#pragma once
// The application's data handler for tests: it answers every decision as scripted and records
// each call as one line of a trace, in call order.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <Poco/Dynamic/Var.h>

#include "Data/AttributeBase.h"
#include "Data/AttributeValueBase.h"
#include "Data/ElementBase.h"
#include "Data/XObjectBase.h"
#include "Mapping/IServiceDataHandler.h"
#include "Util/testing/JsonTestText.h"

namespace Zuno {
namespace testing {

/// Lines of the trace ("<uuid>" is the element's UUID, values as their JSON text at depth 0):
///   "clear <service>"
///   "mapper <service>/<resource>/<uuid> name=value,..."   (the prospective values)
///   "create <service>/<resource>/<uuid> name=value,..."   (values: the changed attributes)
///   "update <service>/<resource>/<uuid> name=value,..."
///   "delete? <service>/<resource>/<uuid>"      "deleted <service>/<resource>/<uuid>"
///   "delete? <service>/<resource>/<uuid> a,b"  "deleted <service>/<resource>/<uuid> a,b"
/// An update or creation without changed attributes ends in " -" instead of values.
///
/// Threads: called on the service's data thread; the test reads it after the call returned.
class ScriptedDataHandler : public Mapping::IServiceDataHandler
{
public:
  using Result = Mapping::OperationResult::Enum;
  enum Decision
  {
    Create,
    Update,
    Delete,
    DeleteAttributes
  };

  /// The answer of every later call of that kind (ObjectUpdated until set).
  void answer(Decision decision, Result result) { m_default[decision] = result; }
  /// Answers for the next calls of that kind, in order; then the default again.
  void answerNext(Decision decision, std::initializer_list<Result> results)
  {
    m_next[decision].insert(m_next[decision].end(), results);
  }
  /// Called with every object shown to a decision, before the decision is answered.
  std::function<void(const Data::XObjectBase&)> inspect;

  const std::vector<std::string>& trace() const { return m_trace; }
  /// The trace without the "clear" lines.
  std::vector<std::string> decisions() const
  {
    std::vector<std::string> result;
    for (const auto& line : m_trace)
    {
      if (line.compare(0, 6, "clear ") != 0)
      {
        result.push_back(line);
      }
    }
    return result;
  }
  void clear() { m_trace.clear(); }

  Result handleCreatedXObject(const std::string& service, const std::string& resource,
                              const Data::XObjectBase& object, Mapping::ProcessingData& data) override
  {
    return decide(Create, "create " + path(service, resource, object) + values(data.attributes), object);
  }
  Result handleUpdateXObject(const std::string& service, const std::string& resource,
                             const Data::XObjectBase& object, Mapping::ProcessingData& data) override
  {
    return decide(Update, "update " + path(service, resource, object) + values(data.attributes), object);
  }
  Result handleDeleteXObjectRequested(const std::string& service, const std::string& resource,
                                      const Data::XObjectBase& object) override
  {
    return decide(Delete, "delete? " + path(service, resource, object), object);
  }
  void handleDeleteXObjectSuccessful(const std::string& service, const std::string& resource,
                                     const Data::XObjectBase& object) override
  {
    m_trace.push_back("deleted " + path(service, resource, object));
  }
  Result handleDeleteAttributesRequested(const std::string& service, const std::string& resource,
                                         const Data::XObjectBase& object,
                                         const std::vector<std::string>& names) override
  {
    return decide(DeleteAttributes, "delete? " + path(service, resource, object) + " " + join(names), object);
  }
  void handleDeleteAttributesSuccessful(const std::string& service, const std::string& resource,
                                        const Data::XObjectBase& object,
                                        const std::vector<std::string>& names) override
  {
    if (inspect)
    {
      inspect(object);
    }
    m_trace.push_back("deleted " + path(service, resource, object) + " " + join(names));
  }
  bool addToMapperCache(const std::string& service, const Data::XObjectBase& object,
                        const Poco::SharedPtr<Mapping::ProcessingData::Attributes>& attributes) override
  {
    const auto* element = dynamic_cast<const Data::ElementBase*>(&object);
    const std::string resource = element == nullptr ? std::string("?") : element->getResourceName();
    m_trace.push_back("mapper " + path(service, resource, object) + values(attributes));
    return true;
  }
  bool clearMapperCache(const std::string& service) override
  {
    m_trace.push_back("clear " + service);
    return true;
  }

private:
  static std::string path(const std::string& service, const std::string& resource, const Data::XObjectBase& object)
  {
    return service + "/" + resource + "/" + object.getId().toString();
  }

  static std::string join(const std::vector<std::string>& names)
  {
    std::string text;
    for (const auto& name : names)
    {
      text += (text.empty() ? "" : ",") + name;
    }
    return text;
  }

  static std::string values(const Poco::SharedPtr<Mapping::ProcessingData::Attributes>& attributes)
  {
    if (attributes.isNull())
    {
      return " -";
    }
    std::string text;
    for (const auto& entry : *attributes)
    {
      const Data::AttributeValueBase* value = entry.second->getValueBase();
      text += (text.empty() ? " " : ",") + entry.first + "=" + (value == nullptr ? "" : jsonText(value->toJSON(0)));
    }
    return text.empty() ? " " : text;
  }

  Result decide(Decision decision, std::string line, const Data::XObjectBase& object)
  {
    if (inspect)
    {
      inspect(object);
    }
    m_trace.push_back(std::move(line));
    auto& next = m_next[decision];
    if (!next.empty())
    {
      const Result result = next.front();
      next.pop_front();
      return result;
    }
    const auto found = m_default.find(decision);
    return found == m_default.end() ? Mapping::OperationResult::ObjectUpdated : found->second;
  }

  std::map<Decision, Result> m_default;
  std::map<Decision, std::deque<Result>> m_next;
  std::vector<std::string> m_trace;
};

}  // namespace testing
}  // namespace Zuno
