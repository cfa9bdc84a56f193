// The client library. Its modules arrive with the client core.
namespace gs_client {}
