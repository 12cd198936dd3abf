#pragma once

// A real gRPC server on 127.0.0.1 that answers every call of the document store's protocol with what a
// test decides, without any protocol code of its own: unary calls get an empty message, streaming reads
// end at once, listen streams stay open. It records each call's method and metadata.

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvo::firestore::testenv {

class FakeFirestoreServer {
 public:
  struct Call {
    std::string method;  // e.g. "Commit", "Listen"
    std::multimap<std::string, std::string> metadata;
    std::string header(const std::string& key) const {
      auto it = metadata.find(key);
      return it == metadata.end() ? std::string() : it->second;
    }
  };
  // Decides the status of each call from the calls before it and this one.
  using Policy = std::function<grpc::Status(const std::vector<Call>& earlier, const Call& call)>;

  explicit FakeFirestoreServer(Policy policy) : policy_(std::move(policy)), service_(this) {
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterCallbackGenericService(&service_);
    server_ = builder.BuildAndStart();
  }
  ~FakeFirestoreServer() { server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2)); }

  QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

  // From now on calls of `method` get their answer (the policy's status, decided on arrival) only at
  // release(), so a test can order what the client sees.
  void holdAnswers(const std::string& method) {
    std::lock_guard lock(mutex_);
    heldMethod_ = method;
  }
  // Answers every held call and stops holding.
  void release() {
    std::vector<std::function<void()>> answers;
    {
      std::lock_guard lock(mutex_);
      heldMethod_.clear();
      for (auto& [reactor, answer] : held_) answers.push_back(std::move(answer));
      held_.clear();
    }
    for (auto& answer : answers) answer();
  }
  int heldCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(held_.size());
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<Call> calls(const std::string& method) const {
    std::vector<Call> out;
    for (const Call& c : calls()) {
      if (c.method == method) out.push_back(c);
    }
    return out;
  }

 private:
  class Reactor final : public grpc::ServerGenericBidiReactor {
   public:
    Reactor(FakeFirestoreServer* server, grpc::GenericCallbackServerContext* context) {
      Call call;
      const std::string& full = context->method();
      call.method = full.substr(full.rfind('/') + 1);
      for (const auto& [k, v] : context->client_metadata()) {
        call.metadata.emplace(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
      }
      listen_ = call.method == "Listen";
      unary_ = call.method == "Commit" || call.method == "GetDocument";
      server_ = server;
      {
        std::lock_guard lock(server->mutex_);
        status_ = server->policy_(server->calls_, call);
        server->calls_.push_back(call);
        if (!server->heldMethod_.empty() && server->heldMethod_ == call.method) {
          server->held_.emplace(this, [this] { answer(); });
          return;
        }
      }
      answer();
    }

    void answer() {
      if (!status_.ok()) {
        finish(status_);
        return;
      }
      StartRead(&request_);
    }

    void OnReadDone(bool ok) override {
      if (listen_) {
        if (ok) StartRead(&request_);
        return;  // stays open until the client goes
      }
      if (unary_) {
        static const grpc::Slice empty("");
        response_ = grpc::ByteBuffer(&empty, 1);
        if (!finished_.exchange(true)) StartWriteAndFinish(&response_, grpc::WriteOptions(), grpc::Status::OK);
      } else {
        finish(grpc::Status::OK);
      }
    }
    void OnCancel() override {
      {
        std::lock_guard lock(server_->mutex_);
        server_->held_.erase(this);
      }
      finish(grpc::Status::CANCELLED);
    }
    void OnDone() override { delete this; }

   private:
    void finish(const grpc::Status& status) {
      if (!finished_.exchange(true)) Finish(status);
    }

    FakeFirestoreServer* server_ = nullptr;
    grpc::Status status_;
    bool listen_ = false;
    bool unary_ = false;
    std::atomic<bool> finished_{false};
    grpc::ByteBuffer request_;
    grpc::ByteBuffer response_;
  };

  class Service final : public grpc::CallbackGenericService {
   public:
    explicit Service(FakeFirestoreServer* server) : server_(server) {}
    grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* context) override {
      return new Reactor(server_, context);
    }

   private:
    FakeFirestoreServer* server_;
  };

  Policy policy_;
  Service service_;
  int port_ = 0;
  std::unique_ptr<grpc::Server> server_;
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::string heldMethod_;
  std::map<Reactor*, std::function<void()>> held_;
};

}  // namespace tarvo::firestore::testenv
