#include "Share.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "Cli.h"
#include "Console.h"
#include "GLO_Exception.h"
#include "GLO_Text.h"
#include "HIS_Exceptions.h"
#include "HIS_Shared.h"
#include "HIS_Store.h"
#include "JsonLines.h"
#include "WIN_Settings.h"

namespace cli {

std::string SharedConnection()
{
  if (const char* variable = std::getenv("VELMORA_SHARED_HISTORY")) return variable;
  // Settings that cannot be read share nothing: the transfer is done, and
  // its record is kept here.
  try {
    return his::SharedHistory_t::ConnectionOf(Utf8(win::WIN_GetSettings().SharedHistory()));
  } catch (const glo::Exception_t&) {
    return {};
  }
}

void ShareWaiting(bool json, int exitCode, const std::function<void()>& end)
{
  const std::string connection = SharedConnection();
  if (connection.empty()) {
    end();
    return;
  }
  auto sent = std::make_shared<std::promise<std::u16string>>();
  std::future<std::u16string> reason = sent->get_future();
  std::thread([connection, sent] {
    // Told only once the store and the connection are closed: the process
    // may end as soon as it is told.
    std::u16string why;
    try {
      his::Store_t store(his::Store_t::DefaultPath());
      his::SharedHistory_t shared(connection);
      his::HIS_SendWaiting(store, shared);
    } catch (const his::HistoryError_t& error) {
      why = error.Message();
    }
    sent->set_value(why);
  }).detach();
  const bool answered = reason.wait_for(his::SharedHistory_t::Timeout) == std::future_status::ready;
  const std::u16string why = answered ? reason.get() : u"the server did not answer within 5 s";
  if (!why.empty()) {
    const std::u16string text = u"The records wait to be sent to the shared history: " + why;
    std::lock_guard guard(ConsoleLock());
    if (json) {
      std::cout << "{\"type\":\"history\",\"card\":null,\"error\":" << Json(text) << "}\n";
    } else {
      std::cerr << "velmora-cli: " << Utf8(text) << '\n';
    }
  }
  end();
  if (answered) return;
  // The send still on its way is left to the next transfer: the process
  // ends without it, and without the teardown it would race with.
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(exitCode);
}

}  // namespace cli
